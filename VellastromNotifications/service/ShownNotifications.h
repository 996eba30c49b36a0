#pragma once

#include "service/NotificationContent.h"

#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

class DesktopNotifications;

// The notifications this process has on the desktop, by the id the notification server gave
// them. A content takes the place of the shown one with its identifier, or else of the shown one
// of its thread. Reports a click on any of them with its content and the activation token the
// server sent with it (empty when none).
class ShownNotifications : public QObject
{
    Q_OBJECT

public:
    // The freedesktop sound of a received message, played for a content that plays a sound.
    static constexpr char soundName[] = "message-new-instant";

    explicit ShownNotifications(DesktopNotifications *desktop, QObject *parent = nullptr);

    // Shows the content; throws DBusError when the notification server does not take it.
    QCoro::Task<void> show(NotificationContent content, CancellationToken token = {});
    // Withdraws a shown notification.
    QCoro::Task<void> withdraw(quint32 id, CancellationToken token = {});
    bool isEmpty() const { return m_shown.isEmpty(); }

Q_SIGNALS:
    void clicked(quint32 id, const NotificationContent &content, const QString &activationToken);
    // One of ours went away (dismissed, expired, clicked or withdrawn).
    void closed();

private:
    quint32 replacedID(const NotificationContent &content) const;

    DesktopNotifications *m_desktop;
    QHash<quint32, NotificationContent> m_shown;
    QHash<quint32, QString> m_activationTokens;
    LifetimeGuard m_lifetime;
};
