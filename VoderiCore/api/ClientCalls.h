#pragma once

#include "async/CancellationToken.h"
#include "model/JSONValue.h"
#include "model/QueryItem.h"

#include <QCoro/QCoroTask>

#include <memory>

class DashboardGateway;
class DashboardServer;

// The request shapes the chat client's operations share.
namespace ClientCalls {

// GET of a path under the server URL, signed in, with the sign-in reset; 60 s.
QCoro::Task<JSONValue> get(
    std::shared_ptr<DashboardServer> server, QString path, QueryItems query, CancellationToken token);
// The chat's runtime session on its gateway (resumed when the gateway has none yet); throws
// VoderiError invalidResponse when the gateway still has none afterwards.
QCoro::Task<QString> runtimeSession(
    std::shared_ptr<DashboardGateway> gateway, QString sessionID, QString profile, CancellationToken token);

} // namespace ClientCalls
