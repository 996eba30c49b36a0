/*
 * Answers the gateway's slash-command requests, either from a JSON scenario or with built-in
 * replies, so that a client can be run against chosen outcomes. One handler serves the four
 * methods: it records the request, checks that it names an existing chat together with that chat's
 * profile, and then looks for a scenario entry. An entry found becomes the reply, which may also
 * be silence or a cut connection; otherwise the fallback answers. The record of requests and the
 * scenario are shared by all connections.
 */
#include "SimCommandMethods.h"

#include "SimChatMethods.h"
#include "gateway/SimGateway.h"
#include "gateway/SimGatewayConnection.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What a stock server offers, for the demo and for tests that script nothing.
JSONValue defaultCatalog()
{
    return JSONObject{
        {u"pairs"_s,
            JSONArray{JSONArray{u"/help"_s, u"Show available commands"_s},
                JSONArray{u"/status"_s, u"Show session status"_s}, JSONArray{u"/tools"_s, u"List available tools"_s},
                JSONArray{u"/usage"_s, u"Show token usage"_s}, JSONArray{u"/title"_s, u"Rename this conversation"_s},
                JSONArray{u"/stop"_s, u"Stop the running response"_s},
                JSONArray{u"/steer"_s, u"Add instructions to the running response"_s},
                JSONArray{u"/reload-mcp"_s, u"Reload MCP servers"_s},
                JSONArray{u"/compress"_s, u"Compress the conversation context"_s},
                JSONArray{u"/clear"_s, u"Clear the terminal screen"_s}}},
        {u"canon"_s, JSONObject{{u"/h"_s, u"/help"_s}}},
        {u"commands"_s, JSONObject{{u"/compress"_s, JSONObject{{u"desktop"_s, u"advanced"_s}}}}}};
}

// The command word of a "slash.exec" command text, without its "/".
QString commandWord(const QString &command)
{
    // "/title My chat" gives "title": the text up to the first space, less its first character. An
    // empty command gives an empty word.
    return command.section(u' ', 0, 0).mid(1);
}

} // namespace

SimCommandMethods::SimCommandMethods(SimGateway &gateway, SimData &data)
    : m_data(data)
{
    // The handlers capture this object, so it must stay alive and at the same address for as long
    // as the gateway can call them.
    for (const QString &method : {u"commands.catalog"_s, u"command.dispatch"_s, u"slash.exec"_s, u"reload.mcp"_s}) {
        gateway.setMethod(method, [this](const SimRequest &request, SimGatewayConnection &connection) {
            return answer(request, connection);
        });
    }
}

void SimCommandMethods::setScenario(JSONValue scenario)
{
    // Replaces the whole scenario without merging, and leaves the recorded requests alone.
    m_scenario = std::move(scenario);
}

QList<JSONValue> SimCommandMethods::params(const QString &method) const
{
    QList<JSONValue> matching;
    for (const SimRequest &request : m_requests) {
        if (request.method == method)
            matching.append(request.params);
    }
    return matching;
}

SimReply SimCommandMethods::answer(const SimRequest &request, SimGatewayConnection &connection)
{
    // Recorded before the check below, so refused requests show up in the record too.
    m_requests.append(request);
    const JSONValue &params = request.params;
    const SimSession *session
        = SimChatMethods::sessionOfRuntime(m_data, params[u"session_id"].string().value_or(QString()));
    // A missing "profile" is an empty optional, which equals no profile, so it is refused like a
    // wrong one.
    if (!session || params[u"profile"].string() != session->profile)
        return SimReply::failure(-32602, u"Invalid params"_s);

    // A lookup that finds nothing, at either level, ends in a null value, which selects the
    // fallback below.
    const JSONValue *entry = nullptr;
    if (request.method == u"commands.catalog")
        entry = &m_scenario[u"catalog"];
    else if (request.method == u"command.dispatch")
        entry = &m_scenario[u"dispatch"][params[u"name"].string().value_or(QString())];
    else if (request.method == u"slash.exec")
        entry = &m_scenario[u"exec"][commandWord(params[u"command"].string().value_or(QString()))];
    else
        entry = &m_scenario[u"reload"][params[u"confirm"].boolValue() ? "confirmed" : "ask"];
    if (entry->isNull())
        return fallback(request);
    return scripted(*entry, connection);
}

SimReply SimCommandMethods::scripted(const JSONValue &answer, SimGatewayConnection &connection) const
{
    SimReply reply;
    // The order of these tests decides when an answer has several members: "drop" wins over
    // "error", and "error" over "silence".
    if (answer[u"drop"].boolValue()) {
        // After the request has been taken, as a server that dies while working on it.
        QTimer::singleShot(0, &connection, [&connection] { connection.drop(); });
    } else if (!answer[u"error"].isNull()) {
        reply = SimReply::failureValue(answer[u"error"]);
    } else if (!answer[u"silence"].boolValue()) {
        // An entry without a "result", such as {}, still succeeds, with a null result.
        reply = SimReply::success(answer[u"result"]);
    }
    return reply.after(std::chrono::milliseconds(qint64(answer[u"delay"].number().value_or(0))));
}

SimReply SimCommandMethods::fallback(const SimRequest &request) const
{
    const JSONValue &params = request.params;
    if (request.method == u"commands.catalog")
        return SimReply::success(defaultCatalog());
    if (request.method == u"command.dispatch")
        return SimReply::failure(4018, u"not a quick/plugin/skill command"_s);
    if (request.method == u"slash.exec")
        return SimReply::success(
            JSONObject{{u"output"_s, params[u"command"].string().value_or(QString()) + u" done."_s}});
    // What remains is "reload.mcp", the last of the registered methods.
    if (!params[u"confirm"].boolValue())
        return SimReply::success(JSONObject{{u"status"_s, u"confirm_required"_s},
            {u"message"_s, u"Reloading MCP servers interrupts running tools. Reload now?"_s}});
    return SimReply::success(JSONObject{{u"status"_s, u"reloaded"_s}});
}
