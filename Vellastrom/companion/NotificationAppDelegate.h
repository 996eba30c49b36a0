#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "defaults/UserDefaults.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

class DesktopNotifications;
class NotificationCenter;
class NotificationDelegate;
class PushIdentityStore;
class UnifiedPushConnector;

// The application's delegate: keeps the shared ApplicationActivity in step with the
// application's active state from launch on, and sets up push notifications. While the
// application runs it owns the application's bus name, so pushes come to it rather than to the
// notification service: each is rewritten as the service would, then put to the notification
// delegate. The name is also the lock of one application per session: a start that finds it held
// by another hands its request to that one. It gives PushNotifications the desktop's push and
// notification services, and takes a clicked push handed over by the notification service (or by
// another start of the application), checked by the program that runs the caller.
class NotificationAppDelegate : public QObject
{
    Q_OBJECT

public:
    enum class BusNameClaim {
        owned,
        // Another instance of the application holds it.
        heldElsewhere,
        // No session bus answers: the application runs without.
        unavailable,
    };

    // The user's session bus, settings, keyring and the system clock.
    explicit NotificationAppDelegate(QObject *parent = nullptr);
    NotificationAppDelegate(QDBusConnection connection, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<PushIdentityStore> store, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~NotificationAppDelegate() override;

    // Launching has finished: reads the active state for the first time and follows it from now
    // on, configures notifications and, unless that was tried already, claims the bus name.
    void applicationDidFinishLaunching();
    // Installs the notification delegate, hands the services to PushNotifications and puts the
    // application's objects on the bus, so that calls that come with the bus name find them.
    void configureNotifications();
    // Takes the application's bus name from the notification service, never from another
    // instance of the application, and never to give it up to one.
    QCoro::Task<BusNameClaim> claimBusName();
    // Hands this start's request to the instance that holds the bus name: the push to open, or
    // else to show its window, with the activation token. False when no instance took it.
    QCoro::Task<bool> handOver(std::optional<QByteArray> push, QString activationToken);
    // The programs whose pushes handed over on the bus are taken: by default the notification
    // service installed beside this application, and the application itself.
    void setHandOverExecutables(QStringList executables) { m_handOverExecutables = std::move(executables); }

    // A push whose notification the user clicked, as its bytes arrived: its chat opens once the
    // application model can open it.
    void openPush(const QByteArray &push, const QString &activationToken = {});

    // Whether this process owns the application's bus name (and so takes the pushes).
    bool ownsBusName() const { return m_ownsBusName; }

Q_SIGNALS:
    void ownsBusNameChanged();
    // Another start of the application asked for the window, with its activation token.
    void windowRequested(const QString &activationToken);

private:
    QCoro::Task<void> present(QByteArray push);
    // A push handed over on the bus: taken only from the programs above, as a push of another
    // caller may be a captured one replayed.
    QCoro::Task<void> takeHandedOverPush(QByteArray push, QString activationToken, QString caller);
    bool isHandOverExecutable(const QString &executable) const;

    QDBusConnection m_connection;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<PushIdentityStore> m_store;
    std::shared_ptr<Clock> m_clock;
    UnifiedPushConnector *m_connector = nullptr;
    DesktopNotifications *m_desktop = nullptr;
    NotificationCenter *m_center = nullptr;
    NotificationDelegate *m_delegate = nullptr;
    QObject *m_activation = nullptr;
    QStringList m_handOverExecutables;
    bool m_claimedBusName = false;
    bool m_ownsBusName = false;
    LifetimeGuard m_lifetime;
};
