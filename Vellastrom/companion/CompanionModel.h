#pragma once

#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"
#include "companion/CompanionCapabilities.h"
#include "companion/DashboardRestartPlan.h"
#include "companion/DeviceRemoval.h"
#include "companion/PushSubscription.h"
#include "defaults/UserDefaults.h"
#include "model/AgentProfile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BotAppearanceStore;
class Clock;
class DashboardServer;
class ManagedRelayService;
class PushIdentityStore;

// The companion plugin and push state of one connection: the companion's capabilities and
// dashboard restart plan, whether the plugin is current, its installation and updates, the
// gateway and dashboard restarts that load it, and the desktop-activity report. Its user-defaults
// keys start with "companion." and the connection id. Without persistence (preview mode) it
// stores nothing, keeps notifications off and sends nothing.
//
// Every operation is asynchronous and never fails toward its caller, except turning
// notifications off: failures stay in the model's texts. At most one installation or restart
// runs at a time, and none while the capabilities are read; cancelOperation() stops the running
// one at once.
class CompanionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A companion model belongs to its server workspace.")
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(bool deviceRegistered READ deviceRegistered NOTIFY deviceRegisteredChanged)
    Q_PROPERTY(bool isRegistering READ isRegistering NOTIFY isRegisteringChanged)
    Q_PROPERTY(QString notificationError READ notificationErrorText NOTIFY notificationErrorChanged)

public:
    // The registration the companion last accepted. The hour makes an unchanged registration
    // differ once per clock hour, so that it is sent again then.
    struct Registration
    {
        QString token;
        QList<PushSubscription> sessions;
        QUuid serverID;
        QString accountID;
        QString keyID;
        bool reportsPlatform = false;
        qint64 hour = 0;

        friend bool operator==(const Registration &, const Registration &) = default;
    };

    // What device registration uses beyond the server: the relay client, the identity store, this
    // computer's push token and environment, the notification permission and the time. Without
    // them (the default) a registration pass stops where it would need the push token.
    struct PushServices
    {
        ManagedRelayService *relay = nullptr;
        std::shared_ptr<PushIdentityStore> identities;
        std::function<std::optional<QString>()> deviceToken;
        QString environment;
        // Refreshes the push state (and with it the device token).
        std::function<QCoro::Task<void>()> refresh;
        // Why the push service gives no device token (it is gone or refuses this computer), as
        // found by a registration with it that began after the first `since` of them; none while it
        // works, while a registration with it is under way, or for an older failure.
        std::function<std::optional<QString>(quint64 since)> pushServiceFailure;
        // How many registrations with the push service have begun.
        std::function<quint64()> pushServiceRegistrations;
        // Asks whether notifications may be shown: true when granted; throws when the request
        // itself fails.
        std::function<QCoro::Task<bool>()> authorize;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Paces the wait for a running registration pass.
        std::shared_ptr<Clock> clock;
    };

    CompanionModel(QUuid connectionID, std::shared_ptr<DashboardServer> client, BotAppearanceStore *appearances,
        std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent = nullptr);

    // What a plugin that cannot update itself needs: this command, run once on the Voderi host.
    static QString manualUpgradeCommand();
    // Whether these capabilities lack something the current plugin offers.
    static bool needsPluginUpdate(const CompanionCapabilities &capabilities);

    const QUuid &connectionID() const { return m_connectionID; }
    // This installation's id toward this server's companion; stored on first use.
    const QUuid &deviceID() const { return m_deviceID; }
    // The companion's server identity: the capabilities' own, else the one last stored.
    std::optional<QUuid> serverID() const;
    // Whether the installed plugin can only be replaced by the manual upgrade command: it
    // offers no updater, or one this client cannot drive. False before capabilities are read.
    bool needsBootstrap() const;

    // The last capabilities document read; none before the first read or when the companion is
    // not installed.
    const std::optional<CompanionCapabilities> &capabilities() const { return m_capabilities; }
    void setCapabilities(std::optional<CompanionCapabilities> capabilities);
    const std::optional<DashboardRestartPlan> &restartPlan() const { return m_restartPlan; }
    void setRestartPlan(std::optional<DashboardRestartPlan> plan);
    bool isChecking() const { return m_isChecking; }
    bool isInstalling() const { return m_isInstalling; }
    bool isRestarting() const { return m_isRestarting; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool gatewayNeedsRestart() const { return m_gatewayNeedsRestart; }
    bool dashboardNeedsRestart() const { return m_dashboardNeedsRestart; }
    // The plugin version and dashboard instance reported before the last installation or
    // update, and the version that it put in place.
    const std::optional<QString> &installedFromVersion() const { return m_installedFromVersion; }
    const std::optional<QString> &installedFromInstance() const { return m_installedFromInstance; }
    const std::optional<QString> &installedVersion() const { return m_installedVersion; }
    const std::optional<QString> &installationProgress() const { return m_installationProgress; }
    const std::optional<QString> &restartProgress() const { return m_restartProgress; }
    const std::optional<QString> &restartNotice() const { return m_restartNotice; }
    // The last failure of a restart, of a capabilities read and of an installation.
    const std::optional<QString> &restartError() const { return m_restartError; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }
    const std::optional<QString> &error() const { return m_error; }

    // Reads the companion's capabilities, synchronises the bot icons and reads the restart plan.
    // A 404 means the companion is not installed. Returns at once while a refresh, an
    // installation or a restart runs.
    QCoro::Task<void> refreshCapabilities(CancellationToken token = {});
    // Installs the plugin and enables it for the bots, or (update) updates it bot by bot,
    // "default" last, following each update's receipt. Then reads the companion again; the
    // gateway and dashboard must restart to load the new code.
    QCoro::Task<void> installOrUpdatePlugin(QList<AgentProfile> profiles, bool update, CancellationToken token = {});
    // Restarts the "default" gateway and waits until the dashboard confirms it.
    QCoro::Task<void> restartGateway(CancellationToken token = {});
    // Asks the companion to restart the dashboard the restart plan names, then reconnects until
    // a new instance of the same server answers.
    QCoro::Task<void> restartDashboard(CancellationToken token = {});
    // Stops the running installation, update or restart at once; it ends with a cancellation.
    void cancelOperation();
    void setPushServices(PushServices services);
    bool deviceRegistered() const { return m_deviceRegistered; }
    bool isRegistering() const { return m_isRegistering; }
    const std::optional<QString> &notificationError() const { return m_notificationError; }
    QString notificationErrorText() const { return m_notificationError.value_or(QString()); }
    const std::optional<Registration> &lastRegistration() const { return m_lastRegistration; }
    // Whether turning notifications on waits for the user to accept a connection without TLS.
    bool needsPlainHttpConfirmation() const;

    // One registration pass: revokes queued grants, finishes a pending removal, then (when
    // notifications are on and a push token is known) enrolls with the relay and registers this
    // device for pushes of these chats, added to the ones stored for the companion's account.
    // Sends nothing when the registration equals the last one accepted. Returns at once while
    // another pass runs.
    QCoro::Task<void> registerDevice(QList<PushSubscription> subscriptions);
    // The notifications switch. Turning on over plain http needs plainHttpConfirmed; without it
    // nothing changes. Failures land in notificationError.
    QCoro::Task<void> setNotificationsEnabled(
        bool enabled, QList<PushSubscription> subscriptions, bool plainHttpConfirmed = false);
    // Forgets the grant and the registration, queueing the grant for revocation.
    void dropRegistration();
    // Revokes the queued grants in order, stopping at the first failure.
    QCoro::Task<void> flushPendingRemovals();
    // Tells the companion whether the desktop is in use, when it offers the activity lease, with
    // a sequence number one higher than the last (kept in the user defaults). Sends nothing once
    // the token is cancelled; a failed report is dropped.
    QCoro::Task<void> reportDesktopActivity(bool active, CancellationToken token = {});
    // Turns this connection's push notifications off: revokes its grants, removes the device
    // at the companion and deletes the push identities. Throws when that cannot be done; the
    // removal then stays pending for the next registration pass.
    QCoro::Task<void> turnOffNotifications();
    // Turns this connection's push notifications off here and now, without asking the server or
    // the relay: deletes the push identities, and hands over what the companion and the relay
    // still have to be told (the device to remove, the grants to revoke) for a removal that
    // outlives this model; none when nothing is left there. The removal's id and server address
    // are the caller's to fill in.
    QCoro::Task<std::optional<DeviceRemoval>> releaseDevice();

Q_SIGNALS:
    void capabilitiesChanged();
    void restartPlanChanged();
    void isCheckingChanged();
    void isInstallingChanged();
    void isRestartingChanged();
    void notificationsEnabledChanged();
    void gatewayNeedsRestartChanged();
    void dashboardNeedsRestartChanged();
    void installedFromVersionChanged();
    void installedFromInstanceChanged();
    void installedVersionChanged();
    void installationProgressChanged();
    void restartProgressChanged();
    void restartNoticeChanged();
    void restartErrorChanged();
    void connectionErrorChanged();
    void errorChanged();
    void deviceRegisteredChanged();
    void isRegisteringChanged();
    void notificationErrorChanged();

private:
    struct UpdateTarget
    {
        QString profileID;
        QString name;
    };

    QString key(QStringView suffix) const;
    // Clears dashboardNeedsRestart once the dashboard evidently runs the plugin last installed.
    void applyDashboardRestartRule(const QString &loadedVersion);
    // The token of a new installation or restart: it stops when the caller's token, the model's
    // lifetime or cancelOperation() does.
    CancellationToken beginOperation(const CancellationToken &callerToken);

    QCoro::Task<bool> installPlugin(QStringList profileIDs, CancellationToken alive, CancellationToken stop);
    QCoro::Task<void> updatePlugin(QList<UpdateTarget> targets, CancellationToken alive, CancellationToken stop);
    QCoro::Task<void> completeInstallation(CancellationToken alive, CancellationToken stop);
    // A restart's start (progress shown, last outcome cleared) and end (its failure told).
    void beginRestart(const QString &progress);
    void endRestart(const std::exception_ptr &failure);
    QCoro::Task<void> reconnectDashboard(
        QString oldInstance, CompanionCapabilities oldCapabilities, CancellationToken alive, CancellationToken stop);

    QCoro::Task<void> runRegistration(QList<PushSubscription> subscriptions, CancellationToken alive);
    // The push service gives no device token: notifications go off with the failure's text.
    QCoro::Task<void> turnOffForPushService(QString failure, CancellationToken alive);
    // Removes the device at the companion when that is pending; false when the pass must end.
    QCoro::Task<bool> finishPendingRemoval(CancellationToken alive);
    // Adds the subscriptions in front of the ones stored for the account.
    QList<PushSubscription> mergeSessions(const QList<PushSubscription> &subscriptions, const QString &accountID);
    void setNotificationsOn(bool enabled);
    void setDeviceRegistered(bool registered);
    void setRegistering(bool registering);
    void setNotificationError(std::optional<QString> error);

    void setChecking(bool checking);
    void setInstalling(bool installing);
    void setRestarting(bool restarting);
    void setGatewayNeedsRestart(bool needed);
    void setDashboardNeedsRestart(bool needed);
    void setInstalledFromVersion(std::optional<QString> version);
    void setInstalledFromInstance(std::optional<QString> instance);
    void setInstalledVersion(std::optional<QString> version);
    void setInstallationProgress(std::optional<QString> progress);
    void setRestartProgress(std::optional<QString> progress);
    void setRestartNotice(std::optional<QString> notice);
    void setRestartError(std::optional<QString> error);
    void setConnectionError(std::optional<QString> error);
    void setError(std::optional<QString> error);

    QUuid m_connectionID;
    std::shared_ptr<DashboardServer> m_client;
    QPointer<BotAppearanceStore> m_appearances;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
    QUuid m_deviceID;
    std::optional<CompanionCapabilities> m_capabilities;
    std::optional<DashboardRestartPlan> m_restartPlan;
    bool m_isChecking = false;
    bool m_isInstalling = false;
    bool m_isRestarting = false;
    bool m_notificationsEnabled = false;
    bool m_deviceRegistered = false;
    bool m_isRegistering = false;
    std::optional<QString> m_notificationError;
    std::optional<Registration> m_lastRegistration;
    PushServices m_push;
    // The registrations with the push service that had begun when the user turned notifications
    // on: a failure of one of them says nothing of the push service the user turned them on with.
    quint64 m_turnedOnAfter = 0;
    bool m_gatewayNeedsRestart = false;
    bool m_dashboardNeedsRestart = false;
    std::optional<QString> m_installedFromVersion;
    std::optional<QString> m_installedFromInstance;
    std::optional<QString> m_installedVersion;
    std::optional<QString> m_installationProgress;
    std::optional<QString> m_restartProgress;
    std::optional<QString> m_restartNotice;
    std::optional<QString> m_restartError;
    std::optional<QString> m_connectionError;
    std::optional<QString> m_error;
    // Stops the running installation or restart.
    std::optional<CancellationSource> m_operation;
    LifetimeGuard m_lifetime;
};
