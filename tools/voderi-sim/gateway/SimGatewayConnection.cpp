/*
 * Carries the JSON-RPC traffic of one accepted WebSocket. Text and binary messages both arrive in
 * receive(), which records and announces each one before it asks the gateway for a handler, and
 * the reply leaves through answer(). Tests can send messages of their own beside this path, well
 * formed or not. The connection is a child of the gateway and does not delete itself on closing,
 * so its record can still be read afterwards.
 */
#include "SimGatewayConnection.h"

#include "SimGateway.h"
#include "SimReply.h"
#include "SimRequest.h"

#include <QTimer>

namespace {

JSONObject envelope()
{
    return JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}};
}

} // namespace

SimGatewayConnection::SimGatewayConnection(QWebSocket *socket, SimGateway *gateway)
    : QObject(gateway)
    , m_gateway(gateway)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { receive(text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, &SimGatewayConnection::receive);
    connect(socket, &QWebSocket::disconnected, this, [this] {
        // Stored before the signal, so that slots of closed() can read closeCode().
        m_closeCode = m_socket->closeCode();
        Q_EMIT closed();
    });
}

bool SimGatewayConnection::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QString SimGatewayConnection::subprotocol() const
{
    return m_socket->subprotocol();
}

QList<JSONValue> SimGatewayConnection::requests(const QString &method) const
{
    QList<JSONValue> found;
    for (const JSONValue &message : m_messages) {
        // Notifications have no id and are left out.
        if (message[u"method"].string() == method && !message[u"id"].isNull())
            found.append(message);
    }
    return found;
}

JSONValue SimGatewayConnection::answerTo(const JSONValue &id) const
{
    for (const JSONValue &message : m_messages) {
        // A message with a method is the client's own request. Both sides choose their ids
        // independently, so the same id may occur there too and must not count as an answer. The
        // first answer wins.
        if (message[u"method"].isNull() && message[u"id"] == id)
            return message;
    }
    return {};
}

void SimGatewayConnection::sendJson(const JSONValue &message)
{
    sendText(QString::fromUtf8(message.toJson()));
}

void SimGatewayConnection::sendText(const QString &text)
{
    m_socket->sendTextMessage(text);
}

void SimGatewayConnection::sendBinary(const QByteArray &bytes)
{
    m_socket->sendBinaryMessage(bytes);
}

void SimGatewayConnection::sendLines(const QList<QByteArray> &lines, bool binary)
{
    // The lines "a" and "b" go out as "a\nb", with no line feed at the end.
    const QByteArray joined = lines.join('\n');
    if (binary)
        sendBinary(joined);
    else
        sendText(QString::fromUtf8(joined));
}

void SimGatewayConnection::sendNotification(const QString &method, const std::optional<JSONValue> &params)
{
    JSONObject message = envelope();
    message.insert(QStringLiteral("method"), method);
    if (params)
        message.insert(QStringLiteral("params"), *params);
    sendJson(message);
}

void SimGatewayConnection::sendEvent(const JSONValue &params)
{
    sendNotification(QStringLiteral("event"), params);
}

void SimGatewayConnection::sendRequest(
    const JSONValue &id, const QString &method, const std::optional<JSONValue> &params)
{
    JSONObject message = envelope();
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("method"), method);
    if (params)
        message.insert(QStringLiteral("params"), *params);
    sendJson(message);
}

void SimGatewayConnection::sendApproval(const JSONValue &id, const JSONValue &params)
{
    sendRequest(id, QStringLiteral("approval"), params);
}

void SimGatewayConnection::sendSecret(const JSONValue &id, const JSONValue &params)
{
    sendRequest(id, QStringLiteral("secret"), params);
}

void SimGatewayConnection::sendResult(const JSONValue &id, const JSONValue &result)
{
    // Takes the same way out as automatic replies. A handler can return SimReply::silence() and
    // the test can answer later from here with the request's id.
    answer(id, SimReply::success(result));
}

void SimGatewayConnection::sendError(const JSONValue &id, qint64 code, const QString &message)
{
    answer(id, SimReply::failure(code, message));
}

void SimGatewayConnection::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    m_socket->close(code, reason);
}

void SimGatewayConnection::drop()
{
    // What was sent before still goes out, as from a server that dies after sending it.
    m_socket->flush();
    // abort() discards what is still buffered, hence the flush before it.
    m_socket->abort();
}

void SimGatewayConnection::receive(const QByteArray &bytes)
{
    JSONValue message;
    try {
        message = JSONValue::parse(bytes);
    } catch (const std::exception &) {
        // Recorded as null: the test sees that the client sent something that is not JSON.
    }
    m_messages.append(message);
    Q_EMIT messageReceived(message);

    const auto method = message[u"method"].string();
    const JSONValue &id = message[u"id"];
    // Only a message with both a method and an id is a request. Notifications lack the id and the
    // client's answers lack the method, so both are recorded but not answered.
    if (!method || id.isNull() || !m_gateway)
        return;
    const SimRequest request{id, *method, message[u"params"]};
    // The handler runs at once and may send through this connection; such messages go out ahead of
    // its reply.
    const SimReply reply = m_gateway->methodFor(*method)(request, *this);
    // The timer holds copies because the locals are gone when it fires, and having this object as
    // context cancels it if the connection is destroyed. Later requests are not held up: if
    // request 1 waits 50 ms and request 2 does not wait, 2 can be answered first.
    if (reply.delay > std::chrono::milliseconds::zero())
        QTimer::singleShot(reply.delay, this, [this, id = request.id, reply] { answer(id, reply); });
    else
        answer(request.id, reply);
}

void SimGatewayConnection::answer(const JSONValue &id, const SimReply &reply)
{
    if (reply.kind == SimReply::Kind::none)
        return;
    JSONObject message = envelope();
    message.insert(QStringLiteral("id"), id);
    // A JSON-RPC response carries either "result" or "error", not both, so the kind picks the
    // member name and the value goes in unchanged.
    message.insert(
        reply.kind == SimReply::Kind::result ? QStringLiteral("result") : QStringLiteral("error"), reply.value);
    sendJson(message);
}
