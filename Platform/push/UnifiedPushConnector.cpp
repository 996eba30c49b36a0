/*
 * Receives pushes from a UnifiedPush distributor on D-Bus. registerForPushes() picks a distributor
 * and registers a token with it, while exportObject() offers the object that the distributor calls
 * back. Its two adaptors turn both protocol versions into the same Call values; receive() queues
 * them, handleCalls() checks token and sender one call at a time, and apply() updates the endpoint
 * and emits the signals. Both directions meet in the stored token, distributor and endpoint, so
 * these have to be written before a callback can depend on them.
 */
#include "UnifiedPushConnector.h"

#include "async/Detach.h"
#include "dbus/DBusCall.h"
#include "errors/DBusError.h"
#include "errors/PushTransportError.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// These keys name values that outlast a run: under another key the token and endpoint of an
// earlier registration would not be found.
const QString tokenKey = u"unifiedPush.token"_s;
const QString distributorKey = u"unifiedPush.distributor"_s;
const QString endpointKey = u"unifiedPush.endpoint"_s;
const QString distributorPath = u"/org/unifiedpush/Distributor"_s;
const QString registrationSucceeded = u"REGISTRATION_SUCCEEDED"_s;

} // namespace

// The object exported at the connector's path. QtDBus gives the context of a call to an adaptor
// to the adaptor's parent, so the caller is read here.
class UnifiedPushConnectorObject : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    // The calling connection's unique name; empty outside a call.
    QString caller() const { return calledFromDBus() ? message().service() : QString(); }
};

// Version 1 of the connector interface: plain arguments, no replies.
class UnifiedPushConnector1 : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector1")

public:
    // The exported object has to be the parent: QtDBus looks for adaptors among its children, and
    // caller() casts parent() to that type.
    UnifiedPushConnector1(UnifiedPushConnectorObject *exported, UnifiedPushConnector *connector)
        : QDBusAbstractAdaptor(exported)
        , m_connector(connector)
    { }

public Q_SLOTS:
    Q_NOREPLY void Message(const QString &token, const QByteArray &message, const QString &id)
    {
        Q_UNUSED(id);
        m_connector->receive({UnifiedPushConnector::Call::Kind::message, caller(), token, {}, message});
    }
    Q_NOREPLY void NewEndpoint(const QString &token, const QString &endpoint)
    {
        m_connector->receive({UnifiedPushConnector::Call::Kind::newEndpoint, caller(), token, endpoint, {}});
    }
    Q_NOREPLY void Unregistered(const QString &token)
    {
        m_connector->receive({UnifiedPushConnector::Call::Kind::unregistered, caller(), token, {}, {}});
    }

private:
    QString caller() const { return static_cast<UnifiedPushConnectorObject *>(parent())->caller(); }

    UnifiedPushConnector *m_connector;
};

// Version 2: one dictionary in, one (empty) dictionary back.
class UnifiedPushConnector2 : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector2")

public:
    UnifiedPushConnector2(UnifiedPushConnectorObject *exported, UnifiedPushConnector *connector)
        : QDBusAbstractAdaptor(exported)
        , m_connector(connector)
    { }

public Q_SLOTS:
    QVariantMap Message(const QVariantMap &arguments)
    {
        m_connector->receive({UnifiedPushConnector::Call::Kind::message, caller(), text(arguments, u"token"_s), {},
            arguments.value(u"message"_s).toByteArray()});
        // The reply is the same whether handleCalls() accepts the call or drops it.
        return {};
    }
    QVariantMap NewEndpoint(const QVariantMap &arguments)
    {
        m_connector->receive({UnifiedPushConnector::Call::Kind::newEndpoint, caller(), text(arguments, u"token"_s),
            text(arguments, u"endpoint"_s), {}});
        return {};
    }
    QVariantMap Unregistered(const QVariantMap &arguments)
    {
        m_connector->receive(
            {UnifiedPushConnector::Call::Kind::unregistered, caller(), text(arguments, u"token"_s), {}, {}});
        return {};
    }

private:
    // A missing key gives an empty text. A call without a token is therefore dropped later, since
    // stored() does not return an empty token to compare with.
    static QString text(const QVariantMap &arguments, const QString &key) { return arguments.value(key).toString(); }
    QString caller() const { return static_cast<UnifiedPushConnectorObject *>(parent())->caller(); }

    UnifiedPushConnector *m_connector;
};

UnifiedPushConnector::UnifiedPushConnector(QDBusConnection connection, QString applicationName, QString description,
    std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : PushTransport(parent)
    , m_connection(std::move(connection))
    , m_watcher(new QDBusServiceWatcher(this))
    , m_applicationName(std::move(applicationName))
    , m_description(std::move(description))
    , m_defaults(std::move(defaults))
{
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    // A distributor the bus starts for the registration comes each time: only one that comes back
    // to an application without an endpoint is news.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (!endpoint())
            Q_EMIT serviceChanged();
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PushTransport::serviceChanged);
    watchDistributor();
}

void UnifiedPushConnector::watchDistributor()
{
    const std::optional<QString> watched = distributor();
    // Has to run again whenever the stored distributor changes, or the watcher would keep
    // following the previous name. Without a distributor the list is empty and nothing is watched.
    m_watcher->setWatchedServices(watched ? QStringList{*watched} : QStringList());
}

UnifiedPushConnector::~UnifiedPushConnector()
{
    // Taken off the bus before it is deleted, so no call is delivered to a deleted object. It has
    // no parent to delete it, but its adaptors are its children and go with it.
    if (m_exported)
        m_connection.unregisterObject(QString::fromLatin1(objectPath));
    delete m_exported;
}

bool UnifiedPushConnector::exportObject()
{
    if (m_exported)
        return true;
    auto *exported = new UnifiedPushConnectorObject;
    // Both adaptors are attached before the registration, so the path does not appear on the bus
    // with an interface still absent.
    new UnifiedPushConnector1(exported, this);
    new UnifiedPushConnector2(exported, this);
    if (!m_connection.registerObject(QString::fromLatin1(objectPath), exported, QDBusConnection::ExportAdaptors)) {
        // m_exported stays unset after a failure, so a later call tries again.
        delete exported;
        return false;
    }
    m_exported = exported;
    return true;
}

std::optional<QString> UnifiedPushConnector::stored(const QString &key) const
{
    const QString value = m_defaults->value(key).toString();
    // An empty value counts as none, so callers get either nothing or a text with content.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> UnifiedPushConnector::endpoint() const
{
    return stored(endpointKey);
}

std::optional<QString> UnifiedPushConnector::distributor() const
{
    return stored(distributorKey);
}

QCoro::Task<QStringList> UnifiedPushConnector::distributors(CancellationToken token)
{
    QStringList found;
    const QDBusConnection connection = m_connection;
    const QStringList lists{u"ListNames"_s, u"ListActivatableNames"_s};
    for (const QString &list : lists) {
        const QDBusMessage reply = co_await callDBus(connection, busDaemonCall(list), token);
        for (const QString &name : reply.arguments().value(0).toStringList()) {
            // A distributor that is running and can also be started is in both lists; it is kept
            // once.
            if (name.startsWith(QLatin1String(distributorPrefix)) && !found.contains(name))
                found.append(name);
        }
    }
    // Sorted so that the first entry, which registerForPushes() falls back on, does not depend on
    // the order of the bus's answer.
    found.sort();
    co_return found;
}

QCoro::Task<bool> UnifiedPushConnector::speaksVersion2(QString distributor, CancellationToken token)
{
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        distributor, distributorPath, u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
    try {
        const QDBusMessage reply = co_await callDBus(m_connection, introspect, token);
        // The quotes are part of the search, so the whole interface name has to match:
        // "org.unifiedpush.Distributor21" would not count.
        co_return reply.arguments().value(0).toString().contains(u"\"org.unifiedpush.Distributor2\""_s);
    } catch (const DBusError &) {
        // A distributor that cannot describe itself speaks the first version.
        co_return false;
    }
}

QCoro::Task<void> UnifiedPushConnector::registerForPushes(CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    const QStringList found = co_await distributors(token);
    // The object may have been destroyed during the wait. The members are gone then, so the
    // coroutine ends without touching them.
    if (alive.isCancelled())
        co_return;
    if (found.isEmpty()) {
        forgetEndpoint();
        throw PushTransportError(PushTransportError::Kind::noDistributor);
    }
    const std::optional<QString> previous = distributor();
    // The previous distributor is kept as long as the bus still lists it. With B stored, a list of
    // A and B gives B, while a list of A and C gives A.
    const QString chosen = previous && found.contains(*previous) ? *previous : found.first();
    QString registrationToken = stored(tokenKey).value_or(QString());
    if (registrationToken.isEmpty()) {
        registrationToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Stored before the distributor hears of it, because handleCalls() drops calls whose token
        // differs from the stored one. Later registrations use the same token again.
        m_defaults->setValue(tokenKey, registrationToken);
    }
    // The distributor may send the endpoint before its answer: it must be known as ours by then.
    if (chosen != previous) {
        m_defaults->setValue(distributorKey, chosen);
        watchDistributor();
        // The old endpoint belongs to the previous distributor. Listeners learn that there is none
        // until the new distributor sends its own.
        m_defaults->remove(endpointKey);
        Q_EMIT endpointChanged();
    }
    const bool version2 = co_await speaksVersion2(chosen, token);
    if (alive.isCancelled())
        co_return;
    QString result;
    QString reason;
    if (version2) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(chosen, distributorPath, u"org.unifiedpush.Distributor2"_s, u"Register"_s);
        call << QVariantMap{
            {u"service"_s, m_applicationName}, {u"token"_s, registrationToken}, {u"description"_s, m_description}};
        const QDBusMessage reply = co_await callDBus(m_connection, call, token);
        // QtDBus delivers a nested dictionary as a QDBusArgument, which qdbus_cast unpacks.
        const QVariantMap answer = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        // Either key may hold the outcome, with "success" preferred. An answer with neither gives
        // an empty result and counts as a refusal.
        result = answer.value(u"success"_s, answer.value(u"result"_s)).toString();
        reason = answer.value(u"reason"_s).toString();
    } else {
        QDBusMessage call
            = QDBusMessage::createMethodCall(chosen, distributorPath, u"org.unifiedpush.Distributor1"_s, u"Register"_s);
        // This version has no keys, so the order of the three arguments carries their meaning.
        call << m_applicationName << registrationToken << m_description;
        const QDBusMessage reply = co_await callDBus(m_connection, call, token);
        result = reply.arguments().value(0).toString();
        reason = reply.arguments().value(1).toString();
    }
    // Success stores nothing here, since the endpoint comes in a call of its own. A refusal is
    // thrown even if the object is gone, because result and reason are local; only the change to
    // the stored endpoint is skipped.
    if (result != registrationSucceeded) {
        if (!alive.isCancelled())
            forgetEndpoint();
        throw PushTransportError(PushTransportError::Kind::refused, reason);
    }
}

void UnifiedPushConnector::forgetEndpoint()
{
    // No push reaches an endpoint whose distributor is gone or refuses us: a server told of it
    // would wait for pushes that never come.
    if (!endpoint())
        return;
    m_defaults->remove(endpointKey);
    Q_EMIT endpointChanged();
}

void UnifiedPushConnector::receive(Call call)
{
    // Calls are applied in the order they came. While one waits for its sender check, later ones
    // only join the queue and the running loop takes them up, so an endpoint and a following
    // unregistration cannot swap places.
    m_calls.append(std::move(call));
    if (m_handling)
        return;
    // Set before the coroutine starts: it may finish without waiting, for example on a wrong
    // token, and clear the flag at once. Setting it afterwards would leave it on and block later
    // calls.
    m_handling = true;
    detach(handleCalls(m_lifetime.token()), {});
}

QCoro::Task<void> UnifiedPushConnector::handleCalls(CancellationToken alive)
{
    // The token is tested first, because m_calls no longer exists once the object is destroyed.
    while (!alive.isCancelled() && !m_calls.isEmpty()) {
        const Call call = m_calls.takeFirst();
        const std::optional<QString> token = stored(tokenKey);
        // Compared before the sender, so a call with a foreign token costs no question to the bus.
        if (!token || call.token != *token)
            continue;
        bool trusted = false;
        try {
            // If the bus cannot name an owner, the DBusError leaves the flag false and the call is
            // dropped.
            trusted = co_await comesFromDistributor(call.sender, alive);
        } catch (const DBusError &) { }
        if (alive.isCancelled())
            co_return;
        if (trusted)
            apply(call);
    }
    // Nothing waits between the last look at the queue and this line, so no call can arrive in
    // between and be left lying.
    if (!alive.isCancelled())
        m_handling = false;
}

QCoro::Task<bool> UnifiedPushConnector::comesFromDistributor(QString sender, CancellationToken token)
{
    const std::optional<QString> registered = distributor();
    if (!registered || sender.isEmpty())
        co_return false;
    // A call carries the sender's unique name, but the stored distributor is a well-known name, so
    // the bus is asked who owns it now. If the owner is ":1.42", a call from ":1.42" passes and
    // one from ":1.57" does not.
    QDBusMessage owner = busDaemonCall(u"GetNameOwner"_s);
    owner << *registered;
    const QDBusMessage reply = co_await callDBus(m_connection, owner, token);
    co_return reply.arguments().value(0).toString() == sender;
}

void UnifiedPushConnector::apply(const Call &call)
{
    switch (call.kind) {
    case Call::Kind::message:
        Q_EMIT messageReceived(call.message);
        break;
    case Call::Kind::newEndpoint:
        // A distributor may announce the same endpoint again; without a change nothing is stored
        // or emitted.
        if (call.endpoint.isEmpty() || endpoint() == call.endpoint)
            return;
        // Stored before the signal, so a listener that calls endpoint() already reads the new
        // value.
        m_defaults->setValue(endpointKey, call.endpoint);
        Q_EMIT endpointChanged();
        break;
    case Call::Kind::unregistered:
        // Only the endpoint goes. The token and the distributor stay stored, and the next
        // registration starts from them.
        m_defaults->remove(endpointKey);
        Q_EMIT endpointChanged();
        Q_EMIT unregistered();
        break;
    }
}

#include "UnifiedPushConnector.moc"
