#pragma once

#include "model/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

// Merges the server's copy of a chat with the turns started on this device whose messages are
// still arriving, so that every message shows once, in server order. A live message keeps the id
// under which it was first shown when its server copy takes its place, and keeps the reasoning
// the server copy lacks; a live turn retires once the server copy confirms it.
//
// Every operation recomputes only the turns whose result can have changed (a turn without newer
// server messages depends on nothing but itself) and rewrites only the part of the shown messages
// that differs, so a delta costs what the turn holds, not what the chat holds. A history that
// shares chunks with the last one (a page of older messages put before it, the newest page read
// again) costs what changed in it: the shown messages keep the chunks of what stays.
class LiveTranscript
{
public:
    // The server's copy, as last passed to update().
    const ChunkedList<ChatMessage> &history() const { return m_history; }
    // What to show; recomputed by every operation.
    const ChunkedList<ChatMessage> &messages() const { return m_messages; }
    // The first index at which messages() may differ from what it held at the last
    // clearChanges() (its size when nothing changed), and how many messages at its end are
    // those it ended with then; every operation in between counts.
    qsizetype changedFrom() const { return std::min(m_changedFrom, m_messages.size()); }
    qsizetype unchangedAtEnd() const { return std::min(m_unchangedAtEnd, m_messages.size() - changedFrom()); }
    void clearChanges() { m_changedFrom = m_unchangedAtEnd = m_messages.size(); }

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
    void update(const ChunkedList<ChatMessage> &history);

    // Whether the turn is still live: begun, neither rejected nor retired by the server's copy.
    bool isLive(const QUuid &turn) const;
    // Whether a server copy of the live message (by the id it was shown under) has been seen.
    bool isConfirmed(const QString &liveID) const;

private:
    // What one turn puts into the shown messages: live messages before history positions
    // (historySize: after the last) and server copies in place of history messages.
    struct Contribution
    {
        QMap<qsizetype, QList<ChatMessage>> insertions;
        QMap<qsizetype, ChatMessage> replacements;
        // The live reasoning it gave server messages, in order: later turns may give the same
        // message another, so a turn that is not recomputed gives its own again in its turn.
        QList<std::pair<QString, QString>> reasoningFallbacks;
        bool stays = true;

        friend bool operator==(const Contribution &, const Contribution &) = default;
    };
    // The history a turn began on. Its ids are gathered when a history read first asks for them,
    // not when the turn begins: sending costs what the message costs, not what the chat holds.
    class Baseline
    {
    public:
        explicit Baseline(ChunkedList<ChatMessage> history)
            : m_history(std::move(history))
        { }
        bool contains(const QString &id) const;

    private:
        ChunkedList<ChatMessage> m_history;
        mutable std::optional<QSet<QString>> m_ids;
    };
    struct Turn
    {
        QUuid id;
        quint64 serial = 0;
        // The history when the turn began: its ids are never copies of this turn's messages.
        // Shared by the turns begun on the same history.
        std::shared_ptr<const Baseline> baseline;
        // The positions of the current history whose ids are not in the baseline.
        QList<qsizetype> newer;
        QList<ChatMessage> messages;
        std::optional<ChatMessage> finalReply;
        std::optional<QString> streamingID;
        bool finished = false;
        // Its contribution now, and the one the shown messages were last made from (the same
        // pointer: the same contribution).
        std::shared_ptr<const Contribution> contribution;
        std::shared_ptr<const Contribution> shown;
        // Whether the turn changed since its contribution was computed, and how many server
        // messages had display ids when it was.
        bool stale = true;
        qsizetype displayIDCount = 0;
        // Rejected or retired: it leaves with the next rebuild, which takes its messages away.
        bool removed = false;
    };

    // The history positions whose shown messages may differ, and how the history changed: its
    // positions [from, oldTo) became [from, newTo), the rest moving with them.
    struct Changed
    {
        qsizetype first;
        qsizetype last = -1;
        void add(qsizetype position)
        {
            first = std::min(first, position);
            last = std::max(last, position);
        }
    };
    struct HistoryChange
    {
        qsizetype from = 0;
        qsizetype oldTo = 0;
        qsizetype newTo = 0;
        // Where a position of the old history lies in the new one; what was replaced lies at `from`.
        qsizetype moved(qsizetype position) const
        {
            return position < from ? position : position < oldTo ? from : position + newTo - oldTo;
        }
    };

    Turn *findTurn(const QUuid &turn);
    qsizetype indexOf(quint64 serial) const;
    void touch(const Turn &turn);
    std::shared_ptr<const Contribution> contribute(const Turn &turn, Changed &remappedAt);
    void rebuild(const std::optional<HistoryChange> &historyChange = std::nullopt);
    void remapped(const QString &serverID, Changed &remappedAt);
    void giveReasoning(const QString &serverID, const QString &reasoning, Changed &remappedAt);
    ChatMessage shownAt(
        qsizetype position, const ChatMessage &server, const QMap<qsizetype, const ChatMessage *> &replacements) const;
    // The index in the shown messages of the first message shown for a history position (the
    // live messages before it first), by the counts of live messages before each position.
    static qsizetype shownIndex(qsizetype position, const QMap<qsizetype, qsizetype> &insertedBefore);

    ChunkedList<ChatMessage> m_history;
    ChunkedList<ChatMessage> m_messages;
    QList<Turn> m_turns;
    quint64 m_nextSerial = 0;
    // The baseline of turns begun on the history; made on first use.
    std::shared_ptr<const Baseline> m_baseline;
    // The positions of each id in the history.
    QHash<QString, QList<qsizetype>> m_positionsByID;
    // Server message id to the live id it is shown under, and to the live reasoning it fell back
    // on. Both outlive the turns that made them: a server message that drops out of one history
    // read and comes back in the next must still show under its live id, with its reasoning, and
    // stay out of the reach of newer turns.
    QHash<QString, QString> m_displayIDs;
    QHash<QString, QString> m_reasoningFallbacks;
    // How many live messages the shown contributions put before each history position.
    QMap<qsizetype, qsizetype> m_insertedBefore;
    // The turns that changed since the last rebuild, by serial number; whether every turn must be
    // looked at (the history changed, or display ids were given, which newer turns read).
    QList<quint64> m_touched;
    bool m_touchedAll = false;
    QHash<QUuid, quint64> m_serials;
    qsizetype m_changedFrom = 0;
    qsizetype m_unchangedAtEnd = 0;
};
