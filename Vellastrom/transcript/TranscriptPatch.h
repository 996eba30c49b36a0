#pragma once

#include "transcript/WebTranscriptRow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One update of the transcript page: the rows that changed since the page's last applied patch,
// and where rows came and went: the full row order the first time, and after that the rows that
// left and the places of the rows that came, so that a patch to a long chat costs what it changes.
struct TranscriptPatch
{
    // Connection id, bot profile id and chat session id joined by ":".
    QString session;
    // 1 for the first patch to a page, then one more for each further patch.
    qint64 revision = 0;
    // How many messages the user has sent from this chat.
    qint64 sent = 0;
    // Earlier messages are being loaded.
    bool loading = false;
    // Every row id, top to bottom; absent when the page's order is still right, or when the
    // changes below say how it changes.
    std::optional<QStringList> order;
    // Without an order: the rows that leave the page, then the rows that come, each run of them
    // before a row the page has (after its last row when none is named).
    QStringList removed;
    struct Insertion
    {
        std::optional<QString> before;
        QStringList ids;

        void writeJson(QByteArray &out) const;
    };
    QList<Insertion> inserted;

    // A changed row as the page holds it once it applied the patch. Of its text only what follows
    // the first `contentFrom` characters goes, which the page has; `more` when the page gets the
    // rest of a long text in later patches.
    struct Change
    {
        WebTranscriptRow row;
        qsizetype contentFrom = 0;
        bool more = false;

        // The change of `row` for a page that holds `onPage` of it: the text after what the page
        // has when that is the start of it, and at most `limit` characters of it.
        static Change of(const WebTranscriptRow &row, const WebTranscriptRow *onPage, qsizetype limit);
        void writeJson(QByteArray &out) const { row.writeJson(out, contentFrom, more); }
    };
    QList<Change> changed;

    // Compact UTF-8 JSON, keys in the order above.
    QByteArray toJson() const;
};
