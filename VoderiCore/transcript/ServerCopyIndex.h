#pragma once

#include "model/ChatMessage.h"

#include <QHash>
#include <QList>

// The server messages that may be copies of one live turn's messages, in history order, indexed
// so that finding the first copy of a settled live message at or after a cursor costs a few hash
// lookups and binary searches instead of a match test against every candidate left.
class ServerCopyIndex
{
public:
    // The candidates are the history messages at the positions, which ascend. displayIDs maps a
    // server message id to the live id it was matched to before.
    ServerCopyIndex(
        ChunkedList<ChatMessage> history, QList<qsizetype> positions, const QHash<QString, QString> &displayIDs);

    qsizetype size() const { return m_positions.size(); }
    // The history position of a candidate.
    qsizetype position(qsizetype candidate) const { return m_positions[candidate]; }

    // The first candidate at or after `from` that is the server copy of the live message
    // (isServerCopy), or that was matched to its id before; size() when there is none.
    qsizetype find(const ChatMessage &live, bool streaming, qsizetype from) const;

    // What a settled live message and its server copy share: the role, the trimmed text (or, for
    // copies without text, the reasoning), and the counts of attachments and of images.
    struct Key
    {
        QString role;
        QString text;
        qsizetype attachments = 0;
        qsizetype images = 0;

        friend bool operator==(const Key &, const Key &) = default;
    };

private:
    ChunkedList<ChatMessage> m_history;
    QList<qsizetype> m_positions;
    QHash<Key, QList<qsizetype>> m_byText;
    QHash<Key, QList<qsizetype>> m_byReasoningWithoutText;
    QHash<QString, QList<qsizetype>> m_byDisplayID;
};

size_t qHash(const ServerCopyIndex::Key &key, size_t seed = 0);
