/*
 * Builds the feed updater from the build's settings and starts it before handing it over, so the
 * caller owns a running updater and need not start it.
 */
#include "shell/StandardUpdater.h"

#include "async/Clock.h"
#include "defaults/SettingsUserDefaults.h"
#include "shell/UpdateSettings.h"
#include "update/FeedUpdater.h"

#include <QDir>
#include <QStandardPaths>

std::unique_ptr<FeedUpdater> makeStandardUpdater()
{
    // Empty when the platform names no such folder; the home folder then takes its place.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::homePath();
    FeedUpdaterConfiguration configuration{
        QUrl(QString::fromUtf8(UpdateSettings::feedURL)),
        QVersionNumber::fromString(QString::fromLatin1(UpdateSettings::version)),
        QByteArray::fromBase64(QByteArray(UpdateSettings::publicKey)),
        downloads,
    };
    auto updater = std::make_unique<FeedUpdater>(std::move(configuration),
        std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()), Clock::system());
    updater->start();
    return updater;
}
