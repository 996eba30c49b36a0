#pragma once

#include "FeedUpdaterConfiguration.h"
#include "UpdateFeedEntry.h"
#include "UpdaterBackend.h"
#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>
#include <optional>

class Clock;
class UserDefaults;

// A small software updater. It reads a JSON feed describing the latest release, by itself once a
// day while automatic checks are on and whenever the user asks; offers a newer version in its
// window; downloads it (by itself when automatic downloads are on), keeps the file only when its
// Ed25519 signature is valid, and leaves it in the download folder for the user to install. It
// never runs what it downloads. Its two preferences and the time of the last check live in the
// "softwareUpdate." group of the user defaults.
class FeedUpdater : public UpdaterBackend
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The phase's name ("checking", "available", …) for QML.
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(bool isWindowShown READ isWindowShown NOTIFY phaseChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY phaseChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY phaseChanged)
    Q_PROPERTY(QString downloadedFile READ downloadedFile NOTIFY phaseChanged)
    // The download folder as the desktop's file manager opens it.
    Q_PROPERTY(QUrl downloadFolder READ downloadFolder CONSTANT)
    Q_PROPERTY(qint64 bytesReceived READ bytesReceived NOTIFY bytesReceivedChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY phaseChanged)

public:
    enum class Phase {
        idle,
        checking,
        upToDate,
        available,
        downloading,
        downloaded,
        failed,
    };
    Q_ENUM(Phase)

    static constexpr auto automaticChecksKey = "softwareUpdate.automaticallyChecksForUpdates";
    static constexpr auto automaticDownloadsKey = "softwareUpdate.automaticallyDownloadsUpdates";
    static constexpr auto lastCheckKey = "softwareUpdate.lastCheck";

    FeedUpdater(FeedUpdaterConfiguration configuration, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~FeedUpdater() override;

    // Starts the daily checks (when they are on); the first one is due a day after the last.
    void start();

    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool enabled) override;
    Q_INVOKABLE void checkForUpdates() override;

    // Downloads the offered version.
    Q_INVOKABLE void downloadUpdate();
    // Closes the window: ends a check or download in progress and returns to idle.
    Q_INVOKABLE void dismiss();

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    // A check the user started shows its window from the start; an automatic one only once it
    // has something to offer.
    bool isWindowShown() const;
    QString currentVersion() const { return m_configuration.currentVersion.toString(); }
    QString availableVersion() const;
    QString releaseNotes() const;
    const QString &errorMessage() const { return m_errorMessage; }
    const QString &downloadedFile() const { return m_downloadedFile; }
    const QString &downloadDirectory() const { return m_configuration.downloadDirectory; }
    QUrl downloadFolder() const { return QUrl::fromLocalFile(m_configuration.downloadDirectory); }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 bytesTotal() const;

Q_SIGNALS:
    void phaseChanged();
    void bytesReceivedChanged();

private:
    bool isConfigured() const;
    void setPhase(Phase phase);
    void fail(QString message);
    void updateCanCheck();
    void restartSchedule();
    void startOperation(QCoro::Task<void> (FeedUpdater::*operation)(CancellationToken));

    QCoro::Task<void> runSchedule(CancellationToken token);
    QCoro::Task<void> userCheck(CancellationToken token);
    QCoro::Task<void> automaticCheck(CancellationToken token);
    QCoro::Task<void> check(bool userInitiated, CancellationToken token);
    QCoro::Task<UpdateFeedEntry> fetchFeed(CancellationToken token);
    QCoro::Task<void> download(CancellationToken token);

    FeedUpdaterConfiguration m_configuration;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<Clock> m_clock;
    QNetworkAccessManager m_network;
    bool m_started = false;
    bool m_canCheck = false;
    Phase m_phase = Phase::idle;
    bool m_userInitiated = false;
    std::optional<UpdateFeedEntry> m_entry;
    QString m_errorMessage;
    QString m_downloadedFile;
    qint64 m_bytesReceived = 0;
    std::optional<CancellationSource> m_schedule;
    std::optional<CancellationSource> m_operation;
    LifetimeGuard m_guard;
};
