#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "defaults/UserDefaults.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class DesktopNotifications;
class NotificationCenter;
class NotificationDelegate;
class PushIdentityStore;
class UnifiedPushConnector;

// The application's delegate: keeps the shared ApplicationActivity in step with the
// application's active state from launch on, and sets up push notifications. While the
// application runs it owns the application's bus name, so pushes come to it rather than to the
// notification service: each is rewritten as the service would, then put to the notification
// delegate. It gives PushNotifications the desktop's push and notification services, and takes a
// clicked push handed over by the notification service.
class NotificationAppDelegate : public QObject
{
    Q_OBJECT

public:
    // The user's session bus, settings, keyring and the system clock.
    explicit NotificationAppDelegate(QObject *parent = nullptr);
    NotificationAppDelegate(QDBusConnection connection, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<PushIdentityStore> store, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~NotificationAppDelegate() override;

    // Launching has finished: reads the active state for the first time and follows it from now
    // on, and configures notifications.
    void applicationDidFinishLaunching();
    // Installs the notification delegate, hands the services to PushNotifications and takes the
    // application's bus name.
    void configureNotifications();

    // A push whose notification the user clicked, as its bytes arrived: its chat opens once the
    // application model can open it.
    void openPush(const QByteArray &push, const QString &activationToken = {});

    // Whether this process owns the application's bus name (and so takes the pushes).
    bool ownsBusName() const { return m_ownsBusName; }

Q_SIGNALS:
    void ownsBusNameChanged();

private:
    QCoro::Task<void> claimBusName();
    QCoro::Task<void> present(QByteArray push);
    // A push handed over on the bus: taken only from the notification service, as a push of
    // another caller may be a captured one replayed.
    QCoro::Task<void> takeHandedOverPush(QByteArray push, QString activationToken, QString caller);

    QDBusConnection m_connection;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<PushIdentityStore> m_store;
    std::shared_ptr<Clock> m_clock;
    UnifiedPushConnector *m_connector = nullptr;
    DesktopNotifications *m_desktop = nullptr;
    NotificationCenter *m_center = nullptr;
    NotificationDelegate *m_delegate = nullptr;
    QObject *m_activation = nullptr;
    bool m_ownsBusName = false;
    LifetimeGuard m_lifetime;
};
