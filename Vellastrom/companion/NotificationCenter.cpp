/*
 * Puts notifications to the delegate before they reach the desktop, and passes clicks back to it.
 * Both coroutines copy their pointers into local QPointers first, so that after a wait they touch
 * no member of a center that may be gone.
 */
#include "companion/NotificationCenter.h"

#include "companion/NotificationDelegate.h"
#include "service/ShownNotifications.h"
#include "support/DetachedTask.h"

#include "errors/DBusError.h"

NotificationCenter::NotificationCenter(DesktopNotifications *desktop, QObject *parent)
    : QObject(parent)
    , m_shown(new ShownNotifications(desktop, this))
{
    connect(m_shown, &ShownNotifications::clicked, this,
        [this](quint32 id, const NotificationContent &content, const QString &activationToken) {
            runDetached(handleClick(id, content, activationToken));
        });
}

void NotificationCenter::setDelegate(NotificationDelegate *delegate)
{
    m_delegate = delegate;
}

QCoro::Task<void> NotificationCenter::add(NotificationContent content, CancellationToken token)
{
    const QPointer<ShownNotifications> shown = m_shown;
    const QPointer<NotificationDelegate> delegate = m_delegate;
    // With no delegate to decide, nothing is shown and no error is raised.
    if (!delegate)
        co_return;
    const bool presented = co_await delegate->willPresent(content);
    if (presented && shown)
        co_await shown->show(std::move(content), token);
}

QCoro::Task<void> NotificationCenter::handleClick(quint32 id, NotificationContent content, QString activationToken)
{
    const QPointer<ShownNotifications> shown = m_shown;
    const QPointer<NotificationDelegate> delegate = m_delegate;
    // Withdrawn first: a server that keeps clicked notifications would leave it standing.
    try {
        if (shown)
            co_await shown->withdraw(id);
    } catch (const DBusError &) { }
    // Reached even when the withdrawal failed on the bus, so that the click is not lost with it.
    if (delegate)
        co_await delegate->didReceive(content.userInfo, activationToken);
}
