#pragma once

#include "service/NotificationContent.h"

#include "async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class DesktopNotifications;
class NotificationDelegate;
class ShownNotifications;

// The application's notifications on the desktop. Every notification, pushed or local, is first
// put to the delegate, which decides whether it shows; clicks go to the delegate too, and the
// clicked notification is withdrawn.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    explicit NotificationCenter(DesktopNotifications *desktop, QObject *parent = nullptr);

    void setDelegate(NotificationDelegate *delegate);

    // Shows the content when the delegate lets it. Throws DBusError when the notification server
    // does not take it.
    QCoro::Task<void> add(NotificationContent content, CancellationToken token = {});

private:
    QCoro::Task<void> handleClick(quint32 id, NotificationContent content, QString activationToken);

    ShownNotifications *m_shown;
    QPointer<NotificationDelegate> m_delegate;
};
