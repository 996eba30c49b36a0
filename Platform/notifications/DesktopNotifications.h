#pragma once

#include "DesktopNotification.h"
#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <optional>

// The desktop's notification server (org.freedesktop.Notifications) over D-Bus: shows, replaces
// and withdraws this application's notifications and reports clicks on them. Calls fail with
// DBusError (isServiceMissing() when no server is there).
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static constexpr char serviceName[] = "org.freedesktop.Notifications";
    // The action key of a click on the notification itself.
    static constexpr char defaultAction[] = "default";

    // The application's name, icon name and desktop entry (the .desktop file's name without
    // its extension) go with every notification.
    DesktopNotifications(QDBusConnection connection, QString applicationName, QString iconName, QString desktopEntry,
        QObject *parent = nullptr);

    // Whether a notification server runs or can be started on the bus.
    QCoro::Task<bool> isAvailable(CancellationToken token = {});
    // Shows the notification and returns its id (the replaced one's when it replaces one).
    QCoro::Task<quint32> notify(DesktopNotification notification, CancellationToken token = {});
    // Withdraws a notification; one that is gone already is no failure.
    QCoro::Task<void> close(quint32 id, CancellationToken token = {});

Q_SIGNALS:
    // Emitted for every notification on the bus: the receiver knows which ids are its own.
    void actionInvoked(quint32 id, const QString &actionKey);
    void notificationClosed(quint32 id, quint32 reason);
    // The token with which the window that an action opens may come forward; a server that sends
    // one sends it just before the action.
    void activationToken(quint32 id, const QString &token);

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString &actionKey);
    void onNotificationClosed(quint32 id, quint32 reason);
    void onActivationToken(quint32 id, const QString &token);

private:
    QCoro::Task<QStringList> capabilities(CancellationToken token);

    QDBusConnection m_connection;
    QString m_applicationName;
    QString m_iconName;
    QString m_desktopEntry;
    std::optional<QStringList> m_capabilities;
    LifetimeGuard m_lifetime;
};
