/*
 * Talks to the notification server through asynchronous D-Bus calls and passes its three signals
 * on as Qt signals. notify() first asks what the server supports, then shapes the actions and the
 * body accordingly; the answer is cached for later notifications. The object may be destroyed
 * while a call is pending, so the coroutines work on copies or check the lifetime token before
 * they touch a member again.
 */
#include "DesktopNotifications.h"

#include "dbus/DBusCall.h"

using namespace Qt::StringLiterals;

namespace {

const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

QDBusMessage method(const QString &name)
{
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifications::serviceName), path, interface, name);
}

} // namespace

DesktopNotifications::DesktopNotifications(
    QDBusConnection connection, QString applicationName, QString iconName, QString desktopEntry, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_applicationName(std::move(applicationName))
    , m_iconName(std::move(iconName))
    , m_desktopEntry(std::move(desktopEntry))
{
    const QString service = QString::fromLatin1(serviceName);
    // QtDBus finds these slots by their signature as text, so a renamed slot or a changed
    // parameter type fails at run time and not when compiling.
    m_connection.connect(service, path, interface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(quint32, QString)));
    m_connection.connect(
        service, path, interface, u"NotificationClosed"_s, this, SLOT(onNotificationClosed(quint32, quint32)));
    m_connection.connect(
        service, path, interface, u"ActivationToken"_s, this, SLOT(onActivationToken(quint32, QString)));
}

QCoro::Task<bool> DesktopNotifications::isAvailable(CancellationToken token)
{
    const QString service = QString::fromLatin1(serviceName);
    const QDBusConnection connection = m_connection;
    const QStringList lists{u"ListNames"_s, u"ListActivatableNames"_s};
    // Running names are asked for first; the names the bus could start matter only when the server
    // is not running yet.
    for (const QString &list : lists) {
        const QDBusMessage reply = co_await callDBus(connection, busDaemonCall(list), token);
        if (reply.arguments().value(0).toStringList().contains(service))
            co_return true;
    }
    co_return false;
}

QCoro::Task<QStringList> DesktopNotifications::capabilities(CancellationToken token)
{
    // If the call below throws, the cache stays empty and the next notification asks again.
    if (m_capabilities) {
        QStringList known = *m_capabilities;
        co_return known;
    }
    const CancellationToken alive = m_lifetime.token();
    const QDBusMessage reply = co_await callDBus(m_connection, method(u"GetCapabilities"_s), token);
    QStringList known = reply.arguments().value(0).toStringList();
    // When the object went away during the call, only the caching is skipped; the caller still
    // gets the list.
    if (!alive.isCancelled())
        m_capabilities = known;
    co_return known;
}

QCoro::Task<quint32> DesktopNotifications::notify(DesktopNotification notification, CancellationToken token)
{
    // Copies: the object may go while the capabilities are read.
    const QDBusConnection connection = m_connection;
    const QString applicationName = m_applicationName;
    const QString iconName = m_iconName;
    const QString desktopEntry = m_desktopEntry;
    const QString openLabel = tr("Open");
    const QStringList supported = co_await capabilities(token);
    // The urgency hint has to travel as a D-Bus byte, hence the uchar; a plain 1 would be sent as
    // a 32-bit integer.
    QVariantMap hints{{u"desktop-entry"_s, desktopEntry}, {u"urgency"_s, QVariant::fromValue(uchar(1))}};
    if (!notification.category.isEmpty())
        hints.insert(u"category"_s, notification.category);
    if (notification.soundName)
        hints.insert(u"sound-name"_s, *notification.soundName);
    QStringList actions;
    // Actions are a flat list of keys and labels in turn, so this one action takes two entries.
    // The list stays empty for a server without action support.
    if (notification.opensOnClick && supported.contains(u"actions"_s))
        actions = QStringList{QString::fromLatin1(defaultAction), openLabel};
    // Servers that read markup in the body would render server text as markup. Some (dunst) list
    // only hyperlinks and still render every tag they know.
    const bool readsMarkup = supported.contains(u"body-markup"_s) || supported.contains(u"body-hyperlinks"_s);
    // Escaped only where markup is read: a server that shows plain text would print the entity in
    // place of a "<".
    const QString body = readsMarkup ? notification.body.toHtmlEscaped() : notification.body;
    QDBusMessage call = method(u"Notify"_s);
    // The order and the types make up the signature of Notify, so the replaced id must stay
    // unsigned and the last argument a signed 32-bit integer.
    call << applicationName << notification.replacesID << iconName << notification.summary << body << actions << hints
         << qint32(-1);
    // Uses the copied connection, because this object may already be gone after the wait for the
    // capabilities.
    const QDBusMessage reply = co_await callDBus(connection, call, token);
    co_return reply.arguments().value(0).value<quint32>();
}

QCoro::Task<void> DesktopNotifications::close(quint32 id, CancellationToken token)
{
    QDBusMessage call = method(u"CloseNotification"_s);
    call << id;
    co_await callDBus(m_connection, call, token);
}

void DesktopNotifications::onActionInvoked(quint32 id, const QString &actionKey)
{
    Q_EMIT actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(quint32 id, quint32 reason)
{
    Q_EMIT notificationClosed(id, reason);
}

void DesktopNotifications::onActivationToken(quint32 id, const QString &token)
{
    Q_EMIT activationToken(id, token);
}
