#pragma once

#include "SimReply.h"
#include "SimRequest.h"
#include "http/HttpRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QWebSocketServer>

#include <functional>

class QTcpSocket;
class SimGatewayConnection;

// Answers one request: with a result, an error or nothing, now or after a delay.
using SimMethod = std::function<SimReply(const SimRequest &request, SimGatewayConnection &connection)>;

// The simulated gateway WebSocket at "api/ws": checks the two offered sub-protocols (the protocol
// version and a single-use ticket), then speaks JSON-RPC with each client. Requests are answered
// from a registry of methods that tests can replace or extend; an unknown method gets -32601.
class SimGateway : public QObject
{
    Q_OBJECT

public:
    using TicketCheck = std::function<bool(const QString &ticket)>;

    explicit SimGateway(QObject *parent = nullptr);

    // Decides whether an offered ticket admits the client, and uses a single-use ticket up.
    // Without a check every ticket is refused.
    void setTicketCheck(TicketCheck check);

    // Takes over the socket of an upgrade request whose bytes are still unread: a refused
    // request gets HTTP 401 (404 for another path) and is closed.
    void handleUpgrade(const HttpRequest &request, QTcpSocket *socket);

    void setMethod(const QString &name, SimMethod method);
    void removeMethod(const QString &name);
    // The registered method, or one that answers -32601 "Method not found".
    SimMethod methodFor(const QString &name) const;

    // What "runtime.describe" reports under "capabilities"; empty at first.
    void setCapabilities(JSONArray capabilities);

    // Every accepted connection, in the order they opened, closed ones included.
    const QList<SimGatewayConnection *> &connections() const { return m_connections; }

Q_SIGNALS:
    void connectionOpened(SimGatewayConnection *connection);
    void upgradeRefused(int status);

private:
    bool admits(const HttpRequest &request) const;
    void refuse(QTcpSocket *socket, int status);
    void installDefaultMethods();

    QWebSocketServer m_server;
    TicketCheck m_ticketCheck;
    QHash<QString, SimMethod> m_methods;
    JSONArray m_capabilities;
    QList<SimGatewayConnection *> m_connections;
};
