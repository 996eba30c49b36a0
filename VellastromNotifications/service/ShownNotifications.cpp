/*
 * Keeps a table of shown notifications in step with the desktop's signals. show() picks the entry
 * to replace, waits for the server's id and records the content under it; a click or a close then
 * finds the content by that id. An activation token arrives in a signal of its own and is held
 * until the action or the close for the same id.
 */
#include "service/ShownNotifications.h"

#include "notifications/DesktopNotifications.h"

using namespace Qt::StringLiterals;

ShownNotifications::ShownNotifications(DesktopNotifications *desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
{
    connect(m_desktop, &DesktopNotifications::activationToken, this, [this](quint32 id, const QString &token) {
        if (m_shown.contains(id))
            m_activationTokens.insert(id, token);
    });
    connect(m_desktop, &DesktopNotifications::actionInvoked, this, [this](quint32 id, const QString &action) {
        const auto shown = m_shown.constFind(id);
        // Taken for whatever action was invoked, so a token serves one action and is not left over
        // for a later one.
        const QString token = m_activationTokens.take(id);
        if (shown != m_shown.cend() && action == QLatin1String(DesktopNotifications::defaultAction))
            Q_EMIT clicked(id, *shown, token);
    });
    connect(m_desktop, &DesktopNotifications::notificationClosed, this, [this](quint32 id) {
        m_activationTokens.remove(id);
        if (m_shown.remove(id) > 0)
            Q_EMIT closed();
    });
}

quint32 ShownNotifications::replacedID(const NotificationContent &content) const
{
    // Identifiers are compared across the whole table before threads, because a QHash has no
    // useful order and a thread match could otherwise come up first.
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->identifier == content.identifier)
            return it.key();
    }
    // Without this, a content with no thread would replace some other content with no thread. An
    // id of 0 replaces nothing.
    if (content.threadIdentifier.isEmpty())
        return 0;
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->threadIdentifier == content.threadIdentifier)
            return it.key();
    }
    return 0;
}

QCoro::Task<void> ShownNotifications::show(NotificationContent content, CancellationToken token)
{
    DesktopNotification notification;
    notification.summary = content.title;
    notification.body = content.body;
    notification.category = u"im.received"_s;
    if (content.playsSound)
        notification.soundName = QString::fromLatin1(soundName);
    notification.replacesID = replacedID(content);
    const quint32 replaced = notification.replacesID;
    const CancellationToken alive = m_lifetime.token();
    const quint32 id = co_await m_desktop->notify(notification, token);
    // This object may be gone after the wait, so the token taken beforehand is checked before its
    // members are touched.
    if (alive.isCancelled())
        co_return;
    // Removing comes before inserting because the server may reuse the id: when 7 replaces 7, the
    // opposite order would delete the new entry.
    m_shown.remove(replaced);
    m_shown.insert(id, std::move(content));
}

QCoro::Task<void> ShownNotifications::withdraw(quint32 id, CancellationToken token)
{
    co_await m_desktop->close(id, token);
}
