#pragma once

#include "service/NotificationContent.h"

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "defaults/UserDefaults.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class DesktopNotifications;
class PushIdentityStore;
class ShownNotifications;
class UnifiedPushConnector;

// The notification service process: the session bus starts it when a push arrives for the
// application's bus name while the application is not running. It takes the name (letting the
// application take it back), runs every push through NotificationService, shows the result, and
// hands a click to the application (the running one over the bus, or a new one it starts), with
// the activation token the notification server sent. It finishes once it has been idle for a
// while and none of its notifications is shown: a click on any of them still reaches it.
class NotificationServiceHost : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds idleTime{20};

    NotificationServiceHost(QDBusConnection connection, std::shared_ptr<UserDefaults> defaults,
        std::shared_ptr<PushIdentityStore> store, std::shared_ptr<Clock> clock, QString applicationPath,
        QObject *parent = nullptr);
    ~NotificationServiceHost() override;

    // Exports the connector and claims the bus name; false when that fails (the application owns it).
    bool start();

Q_SIGNALS:
    // Nothing is left to do: the process may end.
    void finished();

private:
    QCoro::Task<void> present(QByteArray push);
    QCoro::Task<void> open(quint32 id, NotificationContent content, QString activationToken);
    void startApplication(const QByteArray &push, const QString &activationToken) const;
    // Work began or ended; when none is left, the countdown to finishing starts again.
    void began();
    void ended();
    QCoro::Task<void> finishAfter(Clock::Duration delay, CancellationToken token);

    QDBusConnection m_connection;
    std::shared_ptr<PushIdentityStore> m_store;
    std::shared_ptr<Clock> m_clock;
    QString m_applicationPath;
    UnifiedPushConnector *m_connector;
    DesktopNotifications *m_desktop;
    ShownNotifications *m_shown;
    int m_busy = 0;
    CancellationSource m_countdown;
    LifetimeGuard m_lifetime;
};
