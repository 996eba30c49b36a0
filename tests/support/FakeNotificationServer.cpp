/*
 * Plays the notification service on a D-Bus connection. Calls from a client reach the adaptor,
 * which hands them to the server object; that records them and supplies the answers. In the other
 * direction a test calls invokeAction() or closeNotification(), and emitSignal() sends the
 * matching signal from the same path and interface.
 */
#include "FakeNotificationServer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {

const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

} // namespace

class FakeNotificationsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotificationsAdaptor(QObject *exported, FakeNotificationServer *server)
        : QDBusAbstractAdaptor(exported)
        , m_server(server)
    { }

public Q_SLOTS:
    quint32 Notify(const QString &appName, quint32 replacesID, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, qint32 expireTimeout)
    {
        // The leading 0 is a placeholder; notify() fills in the id.
        return m_server->notify({0, appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout});
    }
    void CloseNotification(quint32 id) { m_server->close(id); }
    QStringList GetCapabilities() { return m_server->capabilities(); }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = u"Vellastrom tests"_s;
        version = u"1"_s;
        specVersion = u"1.2"_s;
        return u"fake-notifications"_s;
    }

private:
    FakeNotificationServer *m_server;
};

FakeNotificationServer::FakeNotificationServer(QDBusConnection connection, QStringList capabilities)
    : m_connection(std::move(connection))
    , m_capabilities(std::move(capabilities))
{
    // The adaptor must be a child of the exported object before registration, since ExportAdaptors
    // looks for it there; the parent also deletes it. The object goes up before the name, so a
    // client that sees the name finds something to call.
    new FakeNotificationsAdaptor(&m_exported, this);
    m_ready = m_connection.registerObject(path, &m_exported, QDBusConnection::ExportAdaptors)
        && m_connection.registerService(interface);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(interface);
    m_connection.unregisterObject(path);
}

quint32 FakeNotificationServer::notify(Notification notification)
{
    m_calls.append(u"Notify"_s);
    // A replacement keeps its id and a new notification takes the next: Notify, Notify replacing
    // 1, Notify give 1, 1, 2. Replacements are appended too, so the list has one entry per call.
    notification.id = notification.replacesID != 0 ? notification.replacesID : ++m_lastID;
    m_notifications.append(notification);
    return notification.id;
}

void FakeNotificationServer::close(quint32 id)
{
    m_calls.append(u"CloseNotification"_s);
    m_closed.append(id);
    // The cast makes the reason an unsigned D-Bus integer, as the signal's signature requires; a
    // plain 3 would be sent as a signed one.
    emitSignal(u"NotificationClosed"_s, {id, quint32(3)});
}

QStringList FakeNotificationServer::capabilities()
{
    m_calls.append(u"GetCapabilities"_s);
    return m_capabilities;
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &actionKey, const QString &activationToken)
{
    if (!activationToken.isEmpty())
        emitSignal(u"ActivationToken"_s, {id, activationToken});
    emitSignal(u"ActionInvoked"_s, {id, actionKey});
}

void FakeNotificationServer::closeNotification(quint32 id, quint32 reason)
{
    emitSignal(u"NotificationClosed"_s, {id, reason});
}

void FakeNotificationServer::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    m_connection.send(signal);
}

#include "FakeNotificationServer.moc"
