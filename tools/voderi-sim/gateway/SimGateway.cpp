/*
 * Admits WebSocket clients and keeps the registry of methods that answer them. handleUpgrade()
 * checks the path, then the ticket, and passes the socket to m_server, which does the handshake
 * without listening on a port of its own; its newConnection signal then creates the
 * SimGatewayConnection. Connections call methodFor() for each request, so a method that is
 * replaced takes effect from the next request on.
 */
#include "SimGateway.h"

#include "SimGatewayConnection.h"
#include "http/HttpResponse.h"

#include <QTcpSocket>

namespace {

const QString gatewayProtocol = QStringLiteral("voderi-gateway-v1");
const QString ticketPrefix = QStringLiteral("voderi-gateway-ticket.");

// The offered sub-protocols of every Sec-WebSocket-Protocol header, in order.
QStringList offeredProtocols(const HttpRequest &request)
{
    QStringList offered;
    for (const auto &header : request.headers) {
        if (header.first.compare("Sec-WebSocket-Protocol", Qt::CaseInsensitive) != 0)
            continue;
        // Entries are trimmed because "a, b" splits into "a" and " b", and the later comparisons
        // are exact.
        for (const QByteArray &entry : header.second.split(','))
            offered.append(QString::fromLatin1(entry.trimmed()));
    }
    return offered;
}

} // namespace

SimGateway::SimGateway(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("voderi-sim"), QWebSocketServer::NonSecureMode)
{
    // Only the version is listed as supported, so the handshake agrees on it and does not send the
    // ticket back.
    m_server.setSupportedSubprotocols({gatewayProtocol});
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new SimGatewayConnection(socket, this);
            // Listed before the signal, so that a slot already finds the connection in
            // connections().
            m_connections.append(connection);
            Q_EMIT connectionOpened(connection);
        }
    });
    installDefaultMethods();
}

void SimGateway::setTicketCheck(TicketCheck check)
{
    m_ticketCheck = std::move(check);
}

void SimGateway::handleUpgrade(const HttpRequest &request, QTcpSocket *socket)
{
    // Owned here, so that it is freed with the simulator at the latest, whatever becomes of the
    // WebSocket made from it.
    socket->setParent(this);
    // Matching the end lets a base path through, as in "/team/api/ws". The path comes first so
    // that a wrong one does not use up a ticket.
    if (!request.path.endsWith("/api/ws")) {
        refuse(socket, 404);
        return;
    }
    if (!admits(request)) {
        refuse(socket, 401);
        return;
    }
    m_server.handleConnection(socket);
}

bool SimGateway::admits(const HttpRequest &request) const
{
    const QStringList offered = offeredProtocols(request);
    // An offer of "voderi-gateway-ticket.abc" gives the ticket "abc". With two tickets the client
    // is refused and neither is used up.
    QStringList tickets;
    for (const QString &protocol : offered) {
        if (protocol.startsWith(ticketPrefix))
            tickets.append(protocol.mid(ticketPrefix.size()));
    }
    // Exactly one ticket, checked (and used up) only when the protocol version is offered too.
    return offered.contains(gatewayProtocol) && tickets.size() == 1 && m_ticketCheck && m_ticketCheck(tickets[0]);
}

void SimGateway::refuse(QTcpSocket *socket, int status)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request is still unread, and closing a TCP socket with unread data can reset the
    // connection before the client has read the reply.
    socket->readAll();
    socket->write(HttpResponse::empty(status).withHeader("Connection", "close").serialized());
    socket->disconnectFromHost();
    Q_EMIT upgradeRefused(status);
}

void SimGateway::setMethod(const QString &name, SimMethod method)
{
    m_methods[name] = std::move(method);
}

void SimGateway::removeMethod(const QString &name)
{
    m_methods.remove(name);
}

SimMethod SimGateway::methodFor(const QString &name) const
{
    // The method is returned by value, so a running handler can replace or remove itself in the
    // registry.
    if (const auto method = m_methods.constFind(name); method != m_methods.cend())
        return *method;
    return [](const SimRequest &, SimGatewayConnection &) {
        return SimReply::failure(-32601, QStringLiteral("Method not found"));
    };
}

void SimGateway::setCapabilities(JSONArray capabilities)
{
    m_capabilities = std::move(capabilities);
}

void SimGateway::installDefaultMethods()
{
    // The live runtime session of a chat gets an id of its own, derived from the stored one.
    setMethod(QStringLiteral("session.resume"), [](const SimRequest &request, SimGatewayConnection &) {
        // "abc" resumes as "runtime-abc"; a missing, empty or non-text id gets -32602.
        const auto sessionID = request.params[u"session_id"].string();
        if (!sessionID || sessionID->isEmpty())
            return SimReply::failure(-32602, QStringLiteral("Invalid params"));
        return SimReply::success(JSONObject{{QStringLiteral("session_id"), QStringLiteral("runtime-") + *sessionID}});
    });
    // The capabilities are read at each call, so a later setCapabilities() shows in the next
    // answer.
    setMethod(QStringLiteral("runtime.describe"), [this](const SimRequest &, SimGatewayConnection &) {
        return SimReply::success(JSONObject{{QStringLiteral("capabilities"), m_capabilities}});
    });
    setMethod(QStringLiteral("client.capabilities"),
        [](const SimRequest &, SimGatewayConnection &) { return SimReply::success(); });
}
