#pragma once

#include "RunTask.h"
#include "SecretLog.h"
#include "api/DashboardGateway.h"
#include "gateway/SimGateway.h"
#include "gateway/SimGatewayConnection.h"
#include "http/HttpServer.h"
#include "net/WebSocketChannel.h"
#include "text/UuidText.h"

#include <QSet>
#include <QUrl>

#include <memory>
#include <stdexcept>

// The simulated gateway behind a loopback HTTP server, admitting clients with single-use tickets.
class LoopbackGateway
{
public:
    static constexpr qint64 maxMessageSize = 16 * 1024 * 1024;

    LoopbackGateway()
    {
        m_sim.setTicketCheck([this](const QString &ticket) { return m_tickets.remove(ticket); });
        m_http.setUpgradeHandler(
            [this](const HttpRequest &request, QTcpSocket *socket) { m_sim.handleUpgrade(request, socket); });
        if (!m_http.listen())
            throw std::runtime_error("cannot listen on loopback");
    }

    ~LoopbackGateway() { SecretLog::addSecrets(m_issued); }

    SimGateway &sim() { return m_sim; }
    quint16 port() const { return m_http.port(); }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/ws").arg(m_http.port())); }

    QString issueTicket()
    {
        const QString ticket = newUuidText();
        m_tickets.insert(ticket);
        m_issued.append(ticket);
        return ticket;
    }

    // A channel that offers the protocol version and the ticket; not started.
    std::shared_ptr<WebSocketChannel> channel(const QString &ticket) const
    {
        return std::make_shared<WebSocketChannel>(url(),
            QStringList{QStringLiteral("voderi-gateway-v1"), QStringLiteral("voderi-gateway-ticket.") + ticket},
            maxMessageSize);
    }

    // The simulator's connection with this index once it has opened, or null after a few seconds.
    SimGatewayConnection *waitForConnection(qsizetype index)
    {
        spinUntil([&] { return m_sim.connections().size() > index; });
        return m_sim.connections().value(index);
    }

    struct Opened
    {
        std::shared_ptr<DashboardGateway> gateway;
        SimGatewayConnection *connection = nullptr;
    };

    // A started gateway with a fresh ticket, and its connection on the simulator's side.
    Opened openGateway(std::shared_ptr<Clock> clock = Clock::system(),
        Clock::Duration requestTimeout = DashboardGateway::defaultRequestTimeout)
    {
        const qsizetype index = m_sim.connections().size();
        auto gateway = DashboardGateway::create(channel(issueTicket()), std::move(clock), requestTimeout);
        gateway->start();
        return {gateway, waitForConnection(index)};
    }

private:
    SimGateway m_sim;
    HttpServer m_http;
    QSet<QString> m_tickets;
    QStringList m_issued;
};
