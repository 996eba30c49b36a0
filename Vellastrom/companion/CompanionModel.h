#pragma once

#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"
#include "companion/CompanionCapabilities.h"
#include "companion/PushSubscription.h"
#include "defaults/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <memory>
#include <optional>

class BotAppearanceStore;
class DashboardServer;

// The companion plugin and push state of one connection. Its user-defaults keys start with
// "companion." and the connection id. Without persistence (preview mode) it stores nothing,
// keeps notifications off and sends nothing. Every operation is asynchronous and never fails
// toward its caller, except turning notifications off.
class CompanionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A companion model belongs to its server workspace.")
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)

public:
    CompanionModel(QUuid connectionID, std::shared_ptr<DashboardServer> client, BotAppearanceStore *appearances,
        std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent = nullptr);

    const QUuid &connectionID() const { return m_connectionID; }
    // This installation's id toward this server's companion; stored on first use.
    const QUuid &deviceID() const { return m_deviceID; }
    // The companion's server identity as last stored; none before the first capabilities read.
    std::optional<QUuid> serverID() const;
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    // The last capabilities document read; none before the first read or when the companion is
    // not installed.
    const std::optional<CompanionCapabilities> &capabilities() const { return m_capabilities; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }

    // Reads the companion's capabilities again; failures stay in the companion's own state. A
    // call while one runs returns at once.
    QCoro::Task<void> refreshCapabilities();
    // Registers this device for pushes of these chats when notifications are on and a push
    // token is known.
    QCoro::Task<void> registerDevice(QList<PushSubscription> subscriptions);
    // Tells the companion whether the desktop is in use, when it offers the activity lease, with
    // a sequence number one higher than the last (kept in the user defaults). Sends nothing once
    // the token is cancelled; a failed report is dropped.
    QCoro::Task<void> reportDesktopActivity(bool active, CancellationToken token = {});
    // Turns this connection's push notifications off. Throws when that cannot be done.
    QCoro::Task<void> turnOffNotifications();

Q_SIGNALS:
    void notificationsEnabledChanged();

private:
    QString key(QStringView suffix) const;

    QUuid m_connectionID;
    std::shared_ptr<DashboardServer> m_client;
    BotAppearanceStore *m_appearances;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
    QUuid m_deviceID;
    bool m_notificationsEnabled = false;
    std::optional<CompanionCapabilities> m_capabilities;
    std::optional<QString> m_connectionError;
    bool m_isChecking = false;
    LifetimeGuard m_lifetime;
};
