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
// turns' rows are replaced, and each message's tool calls are read once. What changed costs what
// it holds, also where it lies at the start of a long chat (a page of older messages): the
// indexes move the shorter side, and turns and rows are kept in shared chunks.
class TranscriptProjection
{
public:
    const ChunkedList<ChatTurn> &turns() const { return m_turns; }
    const ChunkedList<ChatRow> &rows() const { return m_rows; }

    struct Changes
    {
        bool turns = false;
        bool rows = false;
    };
    // Regroups the messages, the first `unchanged` and the last `unchangedAtEnd` of which are the
    // first and last ones of the last call, with the live tool activity. Says whether the turns
    // and the rows changed.
    Changes update(const ChunkedList<ChatMessage> &messages, qsizetype unchanged, const ChatTurn::LiveTools &liveTools,
        qsizetype unchangedAtEnd = 0);

private:
    // What the grouping reads of one message: its tool calls' arguments, and the call id of the
    // tool result it is.
    struct MessageCalls
    {
        QList<std::pair<QString, JSONValue>> calls;
        std::optional<QString> resultID;
    };

    // Takes the messages [unchanged, size - unchangedAtEnd) into the indexes of tool calls and
    // results in place of the last call's ones; returns the call ids whose calls were added or
    // removed.
    QSet<QString> indexCalls(const ChunkedList<ChatMessage> &messages, qsizetype unchanged, qsizetype unchangedAtEnd);
    // Moves the index entries of the messages [from, to) by `shift` positions.
    void moveIndexed(qsizetype from, qsizetype to, qsizetype shift);
    const JSONValue *arguments(const QString &callID) const;
    // Regroups one settled turn and joins its live tool activity again.
    void refresh(qsizetype turn, const ChunkedList<ChatMessage> &messages, Changes &changes);
    // Replaces the turns from `first` up to `kept` with these, as grouped (without live tool
    // activity) from the message at `openedAt`; the turns from `kept` on move by `shift` messages.
    void replaceMiddle(qsizetype first, qsizetype kept, QList<ChatTurn> middle, QList<qsizetype> openedAt,
        qsizetype shift, Changes &changes);
    ChatTurn withLiveTools(ChatTurn turn) const;
    qsizetype rowsEnd(qsizetype turn) const;

    // Per message of the last call, what the grouping reads of it. Per call id, the messages
    // that have a call with it and the tool results with it, ascending, each as its position
    // less m_indexBase: a change before most of the chat moves the base instead of every entry.
    ChunkedList<MessageCalls> m_calls;
    QHash<QString, QList<qsizetype>> m_callsByID;
    QHash<QString, QList<qsizetype>> m_resultsByID;
    qsizetype m_indexBase = 0;
    // Per turn: the message that opened it and its first row.
    QList<qsizetype> m_openedAt;
    QList<qsizetype> m_firstRow;
    ChunkedList<ChatTurn> m_turns;
    ChunkedList<ChatRow> m_rows;
    ChatTurn::LiveTools m_liveTools;
};
