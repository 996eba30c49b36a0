#pragma once

#include "transcript/ChatTurn.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One row as the transcript page receives it: a message, a turn's activity or a hand-off. Rows are
// compared field by field to find what the page has not seen yet.
struct WebTranscriptRow
{
    // One reasoning block or tool call of a turn's activity.
    struct Activity
    {
        QString id;
        std::optional<QString> name;
        // "Failed", "Finished", "Running" or "Ended"; tool calls only.
        std::optional<QString> status;
        std::optional<QString> preview;
        std::optional<QString> content;

        // A tool call that never reported its end counts as running only while its turn runs.
        Activity(const ChatTurn::Activity &entry, bool isTurnActive);

        // Compact JSON, keys in the order above.
        void writeJson(QByteArray &out) const;
        friend bool operator==(const Activity &, const Activity &) = default;
    };

    struct Attachment
    {
        QString id;
        // The file name with its bidirectional controls shown as visible marks.
        QString name;
        bool isImage = false;
        // A "data:image/jpeg;base64," URL, once a thumbnail could be made.
        std::optional<QString> thumbnail;

        void writeJson(QByteArray &out) const;
        friend bool operator==(const Attachment &, const Attachment &) = default;
    };

    QString id;
    // "message", "activity" or "handoff".
    QString kind;
    std::optional<QString> role;
    std::optional<QString> title;
    std::optional<QString> content;
    bool streaming = false;
    std::optional<QList<Activity>> activity;
    std::optional<QList<Attachment>> attachments;

    // Compact JSON, keys in the order above; absent fields leave their keys out, none is null.
    void writeJson(QByteArray &out) const;
    // The same with only the text after its first `contentFrom` characters, which the page keeps
    // ("contentFrom" follows "content" when it is not 0), and "more" last when the text goes on
    // in a later patch.
    void writeJson(QByteArray &out, qsizetype contentFrom, bool more) const;
    // About how many characters writeJson() writes, without writing them.
    qsizetype approximateJsonSize() const;
    friend bool operator==(const WebTranscriptRow &, const WebTranscriptRow &) = default;
};
