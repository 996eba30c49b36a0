#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

// Where a FeedUpdater looks and what it trusts. With an empty feed address or key it never checks.
struct FeedUpdaterConfiguration
{
    QUrl feedUrl;
    QVersionNumber currentVersion;
    // The raw 32-byte Ed25519 key whose signature a downloaded file must carry.
    QByteArray publicKey;
    // Where verified downloads are kept for the user to install.
    QString downloadDirectory;
};
