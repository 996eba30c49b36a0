#pragma once

#include "transcript/WebTranscriptRow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One update of the transcript page: the rows that changed since the page's last applied patch,
// and the full row order when it changed.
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
    // Every row id, top to bottom; absent when the page's order is still right.
    std::optional<QStringList> order;
    QList<WebTranscriptRow> changed;

    // Compact UTF-8 JSON, keys in the order above.
    QByteArray toJson() const;
};
