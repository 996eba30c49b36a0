#pragma once

#include "async/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

#include <optional>

class ServerWorkspace;

// What the companion pane shows of one server's companion and bot icons, and its actions: which
// rows each section has and their texts, the confirmations' texts, and the tasks the buttons
// start. Every action runs to its end even when the pane goes, except the refresh that starts
// while the pane is on screen. The texts follow every change of the models at once.
class CompanionSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString upgradeCommand READ upgradeCommand CONSTANT)
    // An installation, a capabilities read or a restart runs: no other may start.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

    // The installation section.
    Q_PROPERTY(bool capabilitiesLoaded READ capabilitiesLoaded NOTIFY changed)
    Q_PROPERTY(QString loadedVersion READ loadedVersion NOTIFY changed)
    Q_PROPERTY(QVariant installedVersion READ installedVersion NOTIFY changed)
    // What must restart before the plugin runs; empty when nothing must.
    Q_PROPERTY(QString restartNeededText READ restartNeededText NOTIFY changed)
    // Not installed and nothing to restart: the invitation to install.
    Q_PROPERTY(bool showsInstallInvitation READ showsInstallInvitation NOTIFY changed)
    Q_PROPERTY(QVariant installationProgress READ installationProgress NOTIFY changed)
    // The loaded plugin lacks what this client uses: it asks for an update.
    Q_PROPERTY(bool asksForUpdate READ asksForUpdate NOTIFY changed)
    // The loaded plugin delivers jobs to the bots' chats.
    Q_PROPERTY(bool channelReady READ channelReady NOTIFY changed)
    // The loaded plugin can only be replaced by the upgrade command on the host.
    Q_PROPERTY(bool needsBootstrap READ needsBootstrap NOTIFY changed)
    Q_PROPERTY(QString installButtonText READ installButtonText NOTIFY changed)
    // The companion's installation failure, else its last capabilities failure.
    Q_PROPERTY(QVariant errorText READ errorText NOTIFY changed)

    // The restart section.
    Q_PROPERTY(bool offersDashboardRestart READ offersDashboardRestart NOTIFY changed)
    // Why the dashboard cannot be restarted from here (when it cannot).
    Q_PROPERTY(QString restartUnavailableText READ restartUnavailableText NOTIFY changed)
    Q_PROPERTY(QVariant restartProgress READ restartProgress NOTIFY changed)
    Q_PROPERTY(QVariant restartNotice READ restartNotice NOTIFY changed)
    Q_PROPERTY(QVariant restartError READ restartError NOTIFY changed)

    // The bot icon section: "syncing", "failed", "synced", "pending", or empty while conflicts
    // wait for a choice.
    Q_PROPERTY(QString iconStatus READ iconStatus NOTIFY changed)
    Q_PROPERTY(QVariant syncError READ syncError NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    // The bots whose icon changed on another device, in the server's order: maps with
    // "profileID" and "title" (the bot's name and that it changed).
    Q_PROPERTY(QVariantList iconConflicts READ iconConflicts NOTIFY changed)

public:
    explicit CompanionSettings(QObject *parent = nullptr);
    ~CompanionSettings() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    // The plugin's public repository.
    static QUrl pluginSource();
    static QString upgradeCommand();

    bool busy() const;
    bool capabilitiesLoaded() const;
    QString loadedVersion() const;
    QVariant installedVersion() const;
    QString restartNeededText() const;
    bool showsInstallInvitation() const;
    QVariant installationProgress() const;
    bool asksForUpdate() const;
    bool channelReady() const;
    bool needsBootstrap() const;
    QString installButtonText() const;
    QVariant errorText() const;
    bool offersDashboardRestart() const;
    QString restartUnavailableText() const;
    QVariant restartProgress() const;
    QVariant restartNotice() const;
    QVariant restartError() const;
    QString iconStatus() const;
    QVariant syncError() const;
    bool isSyncing() const;
    QVariantList iconConflicts() const;

    // The install confirmation, for a first installation or an update.
    Q_INVOKABLE QString confirmationTitle(bool update) const;
    Q_INVOKABLE QString confirmationMessage(bool update) const;
    Q_INVOKABLE QString confirmationButton(bool update) const;

    // The pane came on screen: the companion is read again, once until it goes off screen, which
    // stops that read.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();
    Q_INVOKABLE void checkConnection();
    Q_INVOKABLE void install(bool update);
    Q_INVOKABLE void restartGateway();
    Q_INVOKABLE void restartDashboard();
    Q_INVOKABLE void cancelOperation();
    // Puts exactly the upgrade command on the clipboard, as plain text.
    Q_INVOKABLE void copyUpgradeCommand();
    // Opens the plugin's public repository in the browser.
    Q_INVOKABLE void openPluginSource();
    Q_INVOKABLE void useServerIcon(const QString &profileID);
    Q_INVOKABLE void keepLocalIcon(const QString &profileID);

Q_SIGNALS:
    void serverChanged();
    void changed();

private:
    void stopRefresh();

    QPointer<ServerWorkspace> m_server;
    QList<QMetaObject::Connection> m_serverConnections;
    std::optional<CancellationSource> m_refresh;
};
