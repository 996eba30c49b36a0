#pragma once

#include "transcript/TranscriptRowBuilder.h"

#include <QHash>
#include <QStringList>

// The page rows last built, by page row id, so that a patch builds again only the rows that
// changed: a long chat that opens goes out over many patches, which look at its rows again. A row is built again when
// its chat row, whether its turn runs, or the names its hand-off title reads changed; rows with pictures always are,
// since their thumbnails are looked up each time.
class WebRowCache
{
public:
    WebTranscriptRow row(TranscriptRowBuilder &builder, const ChatRow &row, const QString &pageID,
        const WebTranscriptDocument &document);
    // Drops the rows of ids no longer shown, once they are as many as the shown ones.
    void keepOnly(const ChunkedList<QString> &pageIDs);
    // Rows built each time: their thumbnails are looked up.
    static bool hasPicture(const ChatRow &row);

private:
    struct Built
    {
        ChatRow source;
        bool turnIsRunning = false;
        WebTranscriptRow row;
    };

    QHash<QString, Built> m_rows;
    // What hand-off titles read, as the cached rows were built with.
    QString m_profileName;
    QList<AgentProfile> m_profiles;
};
