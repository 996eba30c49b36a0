#pragma once

#include "DashboardServer.h"
#include "async/CancellationToken.h"
#include "model/AgentProfile.h"
#include "model/ServerCapabilities.h"
#include "model/SessionArchiveScope.h"
#include "model/VoderiJob.h"
#include "model/VoderiSession.h"

#include <QCoro/QCoroTask>

#include <memory>

// The chat client of one bot on one server: a small value pairing the bot's profile with the
// server's DashboardServer. Copies are interchangeable. Every operation copies what it needs
// before it first suspends, so a client value may go away while its operations run.
class VoderiClient
{
public:
    struct SessionPage
    {
        QList<VoderiSession> sessions;
        bool hasMore = false;
    };

    VoderiClient(AgentProfile profile, std::shared_ptr<DashboardServer> server);

    const AgentProfile &profile() const { return m_profile; }
    const std::shared_ptr<DashboardServer> &server() const { return m_server; }

    // Returns the id when it is non-empty, not "." or "..", and only ASCII letters, digits,
    // "_", "-" and "."; otherwise throws VoderiError invalidResponse.
    static QString validSessionID(const QString &sessionID);

    // Checks that the server answers and accepts the credentials; the bot's model, all features.
    QCoro::Task<ServerCapabilities> capabilities(CancellationToken token = {}) const;
    // One page of 50 chats from the offset.
    QCoro::Task<SessionPage> sessions(qint64 offset, SessionArchiveScope archived, CancellationToken token = {}) const;
    // The bot's scheduled jobs, each once.
    QCoro::Task<QList<VoderiJob>> jobs(CancellationToken token = {}) const;

private:
    AgentProfile m_profile;
    std::shared_ptr<DashboardServer> m_server;
};
