#pragma once

#include "SimData.h"
#include "gateway/SimReply.h"
#include "gateway/SimRequest.h"

#include <QList>

class SimGateway;
class SimGatewayConnection;

// The gateway's slash-command methods, "commands.catalog", "command.dispatch", "slash.exec" and
// "reload.mcp", answering as a scenario says. Each request must name a chat's runtime session and
// its bot ("session_id", "profile"), or it is refused with -32602. Every request is kept.
//
// A scenario is data (JSON); every member is optional:
//   {"catalog": answer,                        the reply of "commands.catalog"
//    "dispatch": {"<name>": answer, …},        "command.dispatch" by its "name"
//    "exec": {"<name>": answer, …},            "slash.exec" by the command word of its "command"
//    "reload": {"ask": answer, "confirmed": answer}}   "reload.mcp" without and with "confirm"
// where an answer is {"result": any value} | {"error": {"code": n, "message": "…"} or any value} |
// {"silence": true} | {"drop": true}, with an optional "delay" in ms. Names go without "/".
// Without an entry: a small catalog; dispatch refuses with 4018 "not a quick/plugin/skill
// command", after which "slash.exec" reports the command done; "reload.mcp" asks for a
// confirmation first and reloads once confirmed.
class SimCommandMethods
{
public:
    SimCommandMethods(SimGateway &gateway, SimData &data);

    void setScenario(JSONValue scenario);
    // Every request of the four methods, in arrival order over all connections.
    const QList<SimRequest> &requests() const { return m_requests; }
    // The kept requests of one method.
    QList<JSONValue> params(const QString &method) const;

private:
    SimReply answer(const SimRequest &request, SimGatewayConnection &connection);
    SimReply scripted(const JSONValue &answer, SimGatewayConnection &connection) const;
    SimReply fallback(const SimRequest &request) const;

    SimData &m_data;
    JSONValue m_scenario;
    QList<SimRequest> m_requests;
};
