#pragma once

#include "model/JSONValue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <optional>

class SimGateway;
struct SimReply;

// One client connection of the simulated gateway. It records every message the client sends,
// answers requests through the gateway's method registry, and lets a test send whatever a
// server may send: notifications, server requests, replies, raw text or binary frames, batches
// of lines, and a close or a dropped connection.
class SimGatewayConnection : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the socket.
    SimGatewayConnection(QWebSocket *socket, SimGateway *gateway);

    bool isOpen() const;
    // The sub-protocol agreed in the handshake.
    QString subprotocol() const;
    // The code of the client's close frame, once the connection has closed.
    std::optional<QWebSocketProtocol::CloseCode> closeCode() const { return m_closeCode; }

    // Every message received, in order, decoded; a message that is not one JSON text reads null.
    const QList<JSONValue> &messages() const { return m_messages; }
    // The received requests of one method, in order.
    QList<JSONValue> requests(const QString &method) const;
    // The client's answer (result or error) to the server request with this id, or null.
    JSONValue answerTo(const JSONValue &id) const;

    void sendJson(const JSONValue &message);
    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);
    // One message holding the lines joined by line feeds; empty or malformed lines go as given.
    void sendLines(const QList<QByteArray> &lines, bool binary = false);

    // A notification; without params the message has no "params" member.
    void sendNotification(const QString &method, const std::optional<JSONValue> &params = std::nullopt);
    void sendEvent(const JSONValue &params);
    // A server request; without params the message has no "params" member.
    void sendRequest(const JSONValue &id, const QString &method, const std::optional<JSONValue> &params = std::nullopt);
    void sendApproval(const JSONValue &id, const JSONValue &params);
    void sendSecret(const JSONValue &id, const JSONValue &params);
    void sendResult(const JSONValue &id, const JSONValue &result);
    void sendError(const JSONValue &id, qint64 code, const QString &message);

    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal, const QString &reason = {});
    // Ends the TCP connection without a close frame, after the messages sent so far.
    void drop();

Q_SIGNALS:
    void messageReceived(const JSONValue &message);
    void closed();

private:
    void receive(const QByteArray &bytes);
    void answer(const JSONValue &id, const SimReply &reply);

    QPointer<SimGateway> m_gateway;
    QWebSocket *m_socket;
    QList<JSONValue> m_messages;
    std::optional<QWebSocketProtocol::CloseCode> m_closeCode;
};
