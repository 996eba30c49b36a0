/*
 * Plays a UnifiedPush distributor: D-Bus calls register a connector, and an HTTP server takes the
 * posts for it. Both adaptors end in registerConnector(), which stores the registration and then
 * announces an endpoint whose path is the registration's place in the list. A post to that path is
 * passed on to the connector as a Message call. The interface a token registered through decides
 * how the connector is called back.
 */
#include "FakePushDistributor.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString connectorPath = u"/org/unifiedpush/Connector"_s;

} // namespace

// The exported object; QtDBus gives the context of a call to an adaptor to the adaptor's parent.
class FakeDistributorObject : public QObject, public QDBusContext
{
    Q_OBJECT
};

class FakeDistributor1 : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Distributor1")

public:
    FakeDistributor1(FakeDistributorObject *exported, FakePushDistributor *distributor)
        : QDBusAbstractAdaptor(exported)
        , m_exported(exported)
        , m_distributor(distributor)
    { }

public Q_SLOTS:
    // The return value and the reference parameter form the two strings of the reply, result first
    // and reason second; answerLater() builds its reply in the same order.
    QString Register(const QString &serviceName, const QString &token, const QString &description, QString &reason)
    {
        if (m_distributor->answerDelay().count() > 0) {
            // Tells QtDBus not to send what this slot returns, so the empty string below goes
            // nowhere. The message is handed on now because the call's context is valid only while
            // the slot runs.
            m_exported->setDelayedReply(true);
            m_distributor->answerLater(m_exported->message());
            return {};
        }
        const auto [result, why] = m_distributor->registerConnector(serviceName, token, description, false);
        reason = why;
        return result;
    }
    void Unregister(const QString &token) { m_distributor->unregisterConnector(token, false); }

private:
    FakeDistributorObject *m_exported;
    FakePushDistributor *m_distributor;
};

class FakeDistributor2 : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Distributor2")

public:
    FakeDistributor2(FakeDistributorObject *exported, FakePushDistributor *distributor)
        : QDBusAbstractAdaptor(exported)
        , m_distributor(distributor)
    { }

public Q_SLOTS:
    // Version 2 packs arguments and answer into maps. A missing key reads as an empty string, and
    // this path answers at once whatever the answer delay is.
    QVariantMap Register(const QVariantMap &arguments)
    {
        const auto [result, why] = m_distributor->registerConnector(arguments.value(u"service"_s).toString(),
            arguments.value(u"token"_s).toString(), arguments.value(u"description"_s).toString(), true);
        return {{u"success"_s, result}, {u"reason"_s, why}};
    }
    QVariantMap Unregister(const QVariantMap &arguments)
    {
        m_distributor->unregisterConnector(arguments.value(u"token"_s).toString(), true);
        return {};
    }

private:
    FakePushDistributor *m_distributor;
};

FakePushDistributor::FakePushDistributor(QDBusConnection connection, bool version2)
    : m_connection(std::move(connection))
    , m_version2(version2)
{
    // Ownership runs from m_exported to this object to its adaptors. The adaptors must exist
    // before registerObject(), and without version 2 its interface is not offered at all.
    auto *exported = new FakeDistributorObject;
    exported->setParent(&m_exported);
    new FakeDistributor1(exported, this);
    if (m_version2)
        new FakeDistributor2(exported, this);
    m_endpoints.setHandler(
        [this](const HttpRequest &request, const HttpResponder &responder) { receivePost(request, responder); });
    m_ready = m_endpoints.listen()
        && m_connection.registerObject(u"/org/unifiedpush/Distributor"_s, exported, QDBusConnection::ExportAdaptors)
        && m_connection.registerService(QString::fromLatin1(busName));
}

FakePushDistributor::~FakePushDistributor()
{
    m_connection.unregisterService(QString::fromLatin1(busName));
    m_connection.unregisterObject(u"/org/unifiedpush/Distributor"_s);
}

// The first registration gets /push/0, the second /push/1. An unknown token gives an empty URL,
// which registerConnector() uses to recognise a new one.
QUrl FakePushDistributor::endpoint(const QString &token) const
{
    for (qsizetype i = 0; i < m_registrations.size(); ++i) {
        if (m_registrations.at(i).token == token)
            return m_endpoints.baseUrl().resolved(QUrl(u"/push/%1"_s.arg(i)));
    }
    return {};
}

std::pair<QString, QString> FakePushDistributor::registerConnector(
    const QString &service, const QString &token, const QString &description, bool version2)
{
    m_calls.append(version2 ? u"Register2"_s : u"Register"_s);
    // A refusal is recorded as a call but stores nothing and announces no endpoint.
    if (!m_refusal.isEmpty())
        return {u"REGISTRATION_FAILED"_s, m_refusal};
    const Registration registration{service, token, description};
    // A token registered again keeps its first entry and therefore its endpoint, which is still
    // announced anew.
    if (endpoint(token).isEmpty())
        m_registrations.append(registration);
    if (version2 && !m_version2Tokens.contains(token))
        m_version2Tokens.append(token);
    // As a real distributor does: the endpoint follows the answer.
    QTimer::singleShot(0, this, [this, registration] { sendNewEndpoint(registration, endpoint(registration.token)); });
    return {u"REGISTRATION_SUCCEEDED"_s, QString()};
}

// The registration itself waits as well, so the call is recorded, and a refusal looked up, only
// when the delay is over. The reply still precedes the endpoint, because registerConnector()
// merely queues that for a later turn of the event loop.
void FakePushDistributor::answerLater(const QDBusMessage &call)
{
    ++m_unanswered;
    QTimer::singleShot(m_answerDelay, this, [this, call] {
        --m_unanswered;
        const QList<QVariant> arguments = call.arguments();
        const auto [result, why] = registerConnector(
            arguments.value(0).toString(), arguments.value(1).toString(), arguments.value(2).toString(), false);
        m_connection.send(call.createReply(QVariantList{result, why}));
    });
}

// Only the call is recorded. The registration stays in the list, so the endpoints of later ones do
// not shift.
void FakePushDistributor::unregisterConnector(const QString &token, bool version2)
{
    m_calls.append(version2 ? u"Unregister2"_s : u"Unregister"_s);
    Q_UNUSED(token);
}

void FakePushDistributor::send(
    const Registration &registration, const QString &method, const QVariantList &version1, const QVariantMap &version2)
{
    // A token that once registered through version 2 is addressed that way from then on. Version 1
    // takes its arguments by position, version 2 a single map.
    const bool useVersion2 = m_version2Tokens.contains(registration.token);
    QDBusMessage call = QDBusMessage::createMethodCall(registration.service, connectorPath,
        useVersion2 ? u"org.unifiedpush.Connector2"_s : u"org.unifiedpush.Connector1"_s, method);
    if (useVersion2)
        call << version2;
    else
        call.setArguments(version1);
    m_connection.send(call);
}

void FakePushDistributor::sendNewEndpoint(const Registration &registration, const QUrl &endpoint)
{
    const QString url = endpoint.toString();
    send(registration, u"NewEndpoint"_s, {registration.token, url},
        {{u"token"_s, registration.token}, {u"endpoint"_s, url}});
}

void FakePushDistributor::sendMessage(const Registration &registration, const QByteArray &message)
{
    // receivePost() stores the body first, so the first posted message has id 1; one sent directly
    // before any post has id 0.
    const QString id = QString::number(m_posted.size());
    send(registration, u"Message"_s, {registration.token, message, id},
        {{u"token"_s, registration.token}, {u"message"_s, message}, {u"id"_s, id}});
}

void FakePushDistributor::sendUnregistered(const Registration &registration)
{
    send(registration, u"Unregistered"_s, {registration.token}, {{u"token"_s, registration.token}});
}

void FakePushDistributor::receivePost(const HttpRequest &request, const HttpResponder &responder)
{
    const QStringList segments = request.pathSegments();
    bool known = false;
    // /push/1 gives index 1. With another shape of path toInt() is not reached, known stays false
    // and the post gets a 404, as does a number beyond the list.
    const qsizetype index = segments.size() == 2 && segments.first() == u"push"_s ? segments.last().toInt(&known) : -1;
    if (request.method != "POST" || !known || index < 0 || index >= m_registrations.size()) {
        responder.respond(HttpResponse::empty(404));
        return;
    }
    m_posted.append(request.body);
    sendMessage(m_registrations.at(index), request.body);
    responder.respond(HttpResponse::empty(201));
}

#include "FakePushDistributor.moc"
