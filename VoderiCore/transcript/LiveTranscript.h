#pragma once

#include "model/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// Merges the server's copy of a chat with the turns started on this device whose messages are
// still arriving, so that every message shows once, in server order. A live message keeps the id
// under which it was first shown when its server copy takes its place, and keeps the reasoning
// the server copy lacks; a live turn retires once the server copy confirms it.
class LiveTranscript
{
public:
    // The server's copy, as last passed to update().
    const QList<ChatMessage> &history() const { return m_history; }
    // What to show; recomputed by every operation.
    const QList<ChatMessage> &messages() const { return m_messages; }

    // Starts a live turn with the user's message; returns the turn's handle.
    QUuid begin(const ChatMessage &user);
    // Shows the reply message being streamed in the turn.
    void stream(const ChatMessage &message, const QUuid &turn);
    // Adds or replaces a settled message of the turn; a streamed copy under another id gives way.
    void append(const ChatMessage &message, const QUuid &turn);
    // Marks the turn finished, with its completed reply when there is one.
    void finish(const QUuid &turn, const std::optional<ChatMessage> &finalReply);
    // Removes the turn: its send failed before the server accepted it.
    void reject(const QUuid &turn);
    // Replaces the server's copy.
    void update(const QList<ChatMessage> &history);

    // Whether the turn is still live: begun, neither rejected nor retired by the server's copy.
    bool isLive(const QUuid &turn) const;
    // Whether a server copy of the live message (by the id it was shown under) has been seen.
    bool isConfirmed(const QString &liveID) const;

private:
    struct Turn
    {
        QUuid id;
        // Ids of the history when the turn began: never copies of this turn's messages.
        QSet<QString> baseline;
        QList<ChatMessage> messages;
        std::optional<ChatMessage> finalReply;
        std::optional<QString> streamingID;
        bool finished = false;
    };

    Turn *findTurn(const QUuid &turn);
    bool isMatchedTo(const QString &serverID, const QString &liveID) const;
    void rebuild();

    QList<ChatMessage> m_history;
    QList<ChatMessage> m_messages;
    QList<Turn> m_turns;
    // Server message id to the live id it is shown under, and to the live reasoning it fell back
    // on. Both outlive the turns that made them: a server message that drops out of one history
    // read and comes back in the next must still show under its live id, with its reasoning, and
    // stay out of the reach of newer turns.
    QHash<QString, QString> m_displayIDs;
    QHash<QString, QString> m_reasoningFallbacks;
};
