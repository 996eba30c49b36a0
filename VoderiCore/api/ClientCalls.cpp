/*
 * Forwards a plain GET to the server, and gets a chat's runtime id by resuming the session on its
 * gateway without the lazy option.
 */
#include "ClientCalls.h"

#include "DashboardGateway.h"
#include "DashboardServer.h"
#include "model/VoderiError.h"

namespace ClientCalls {

QCoro::Task<JSONValue> get(
    std::shared_ptr<DashboardServer> server, QString path, QueryItems query, CancellationToken token)
{
    co_return co_await server->json(std::move(path), QStringLiteral("GET"), std::nullopt, std::move(query),
        DashboardServer::defaultTimeout, std::move(token));
}

QCoro::Task<QString> runtimeSession(
    std::shared_ptr<DashboardGateway> gateway, QString sessionID, QString profile, CancellationToken token)
{
    co_await gateway->resumeRuntime(std::move(sessionID), std::move(profile), false, std::move(token));
    // The id is read from the gateway after the wait, not from the resume's result, so it is the
    // one the gateway holds now.
    if (!gateway->runtimeID())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    co_return *gateway->runtimeID();
}

} // namespace ClientCalls
