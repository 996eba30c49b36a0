#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

// The latest release as the update feed describes it:
// {"version": "1.2.0", "release_notes": "…", "url": "https://…", "size": 123,
//  "ed25519_signature": "<base64 of the signature of the file's bytes>"}
struct UpdateFeedEntry
{
    QVersionNumber version;
    QString versionText;
    QString releaseNotes;
    QUrl downloadUrl;
    qint64 size = 0;
    QByteArray signature;

    // Throws UpdateError unless the document is a complete entry: a version of numbers, an http or
    // https download address, a positive size and a 64-byte signature.
    static UpdateFeedEntry fromJson(const QByteArray &document);
};
