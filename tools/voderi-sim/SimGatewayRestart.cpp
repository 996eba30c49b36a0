/*
 * Simulates a gateway restart as a small state machine that advances when its status is read. A
 * restart copies the script's counters, action status reads use up the running polls, and once one
 * of them has ended the action, gateway status reads use up the starting ones. Reading only the
 * gateway status therefore never finishes an action.
 */
#include "SimGatewayRestart.h"

#include "SimJson.h"
#include "SimServer.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 firstPid = 4100;

} // namespace

SimGatewayRestart::SimGatewayRestart(SimServer &server)
{
    server.addRoute(
        [this](const HttpRequest &request, const QStringList &segments) { return route(request, segments); });
}

std::optional<HttpResponse> SimGatewayRestart::route(const HttpRequest &request, const QStringList &segments)
{
    if (segments == QStringList{u"api"_s, u"gateway"_s, u"restart"_s} && request.method == "POST")
        return restart(request);
    if (segments == QStringList{u"api"_s, u"actions"_s, u"gateway-restart"_s, u"status"_s} && request.method == "GET")
        return actionStatus();
    if (segments == QStringList{u"api"_s, u"status"_s} && request.method == "GET")
        return gatewayStatus();
    return std::nullopt;
}

HttpResponse SimGatewayRestart::restart(const HttpRequest &request)
{
    m_restartedProfiles.append(request.query.queryItemValue(u"profile"_s, QUrl::FullyDecoded));
    // Pids count up from firstPid, so a second restart gets 4101 and can be told from the first.
    m_pid = m_pid == 0 ? firstPid : m_pid + 1;
    m_running = true;
    m_pollsLeft = m_script.runningPolls;
    m_startingReadsLeft = m_script.startingReads;
    return jsonReply(JSONObject{{u"ok"_s, true}, {u"pid"_s, m_pid}});
}

HttpResponse SimGatewayRestart::actionStatus()
{
    if (m_pid == 0)
        return jsonReply(JSONObject{{u"running"_s, false}, {u"pid"_s, nullptr}, {u"exit_code"_s, nullptr}});
    // With runningPolls 1, the first read lowers the counter to 0 and still reports running; the
    // second finds 0 and finishes. A negative count matches neither branch and runs on.
    if (m_running && m_pollsLeft == 0)
        m_running = false;
    else if (m_pollsLeft > 0)
        --m_pollsLeft;
    JSONObject status{{u"running"_s, m_running}, {u"pid"_s, m_script.changesPid ? m_pid + 1000 : m_pid},
        {u"lines"_s, JSONArray{m_running ? u"restarting gateway"_s : u"gateway restarted"_s}}};
    if (!m_running && m_script.exitCode)
        status.insert(u"exit_code"_s, *m_script.exitCode);
    return jsonReply(status);
}

HttpResponse SimGatewayRestart::gatewayStatus()
{
    // While the action runs, the script's final gateway state is reported and no starting read is
    // used up.
    if (m_startingReadsLeft > 0 && !m_running) {
        --m_startingReadsLeft;
        return jsonReply(JSONObject{{u"gateway_running"_s, false}, {u"gateway_state"_s, u"starting"_s}});
    }
    return jsonReply(
        JSONObject{{u"gateway_running"_s, m_script.gatewayRunning}, {u"gateway_state"_s, m_script.gatewayState}});
}
