#pragma once

#include "ChatRow.h"
#include "ChatTurn.h"

#include <QHash>
#include <QList>
#include <QSet>

// The turns and rows of a chat kept from one republish to the next: ChatTurn::group() and
// ChatRow::project() of the messages, redone only for what changed. The turns before the first
// changed message, and the turns wholly within the unchanged messages at the end, stay as they
// are, unless the chat's tool calls or the live tool activity they read changed; only the changed
// turns' rows are replaced, and each message's tool calls are read once.
class TranscriptProjection
{
public:
    const QList<ChatTurn> &turns() const { return m_turns; }
    const QList<ChatRow> &rows() const { return m_rows; }

    struct Changes
    {
        bool turns = false;
        bool rows = false;
    };
    // Regroups the messages, the first `unchanged` and the last `unchangedAtEnd` of which are the
    // first and last ones of the last call, with the live tool activity. Says whether the turns
    // and the rows changed.
    Changes update(const QList<ChatMessage> &messages, qsizetype unchanged, const ChatTurn::LiveTools &liveTools,
        qsizetype unchangedAtEnd = 0);

private:
    // Takes the messages from `unchanged` on into the indexes of tool calls and results, reusing
    // what was read of the last `unchangedAtEnd`; returns the call ids whose calls were added or
    // removed.
    QSet<QString> indexCalls(const QList<ChatMessage> &messages, qsizetype unchanged, qsizetype unchangedAtEnd);
    const JSONValue *arguments(const QString &callID) const;
    // Regroups one settled turn and joins its live tool activity again.
    void refresh(qsizetype turn, const QList<ChatMessage> &messages, Changes &changes);
    // Replaces the turns from `first` up to `kept` with these, as grouped (without live tool
    // activity) from the message at `openedAt`; the turns from `kept` on move by `shift` messages.
    void replaceMiddle(qsizetype first, qsizetype kept, QList<ChatTurn> middle, QList<qsizetype> openedAt,
        qsizetype shift, Changes &changes);
    ChatTurn withLiveTools(ChatTurn turn) const;
    qsizetype rowsEnd(qsizetype turn) const;

    // Per message of the last call: its tool calls' arguments, and the call id of the tool
    // result it is. Per call id, the messages that have a call with it and the tool results
    // with it, ascending.
    QList<QList<std::pair<QString, JSONValue>>> m_calls;
    QList<std::optional<QString>> m_resultIDs;
    QHash<QString, QList<qsizetype>> m_callsByID;
    QHash<QString, QList<qsizetype>> m_resultsByID;
    // Per turn: the message that opened it and its first row.
    QList<qsizetype> m_openedAt;
    QList<qsizetype> m_firstRow;
    QList<ChatTurn> m_turns;
    QList<ChatRow> m_rows;
    ChatTurn::LiveTools m_liveTools;
};
