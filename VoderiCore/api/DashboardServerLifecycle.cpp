// The server lifecycle operations of DashboardServer: the companion's dashboard restart, and the
// gateway restart with its confirmation.
#include "DashboardServer.h"
#include "companion/DashboardRestartPlan.h"
#include "model/VoderiError.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Restarts the companion's dashboard and the gateway through the server's HTTP API. A dashboard
// restart returns as soon as the server echoes the request as accepted, without waiting for the
// restart itself. A gateway restart goes further: it notes the process id the server reports,
// polls until that process has ended, and then asks whether the gateway is up. Refused, failed and
// unconfirmed restarts surface as 409 errors with a text for the user.
constexpr DashboardServer::Timeout lifecycleTimeout = 10s;
constexpr DashboardServer::Timeout dashboardRestartTimeout = 15s;
constexpr auto restartPollInterval = 1s;
// Counts attempts, not seconds. With a one-second pause before each, giving up takes at least a
// minute, plus the time of the requests.
constexpr int restartPollLimit = 60;
constexpr DashboardServer::Timeout restartPollTimeout = 10s;

[[noreturn]] void restartConflict(const QString &message)
{
    throw VoderiError::server(409, message);
}

} // namespace

QCoro::Task<DashboardRestartPlan> DashboardServer::companionRestartPlan(CancellationToken token)
{
    auto self = shared_from_this();
    const QueryItems noQuery;
    const JSONValue reply = co_await json(
        u"api/plugins/vellastrom/lifecycle"_s, u"GET"_s, std::nullopt, noQuery, lifecycleTimeout, token);
    const auto plan = DashboardRestartPlan::fromJson(reply);
    if (!plan.isAcceptable())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    co_return plan;
}

QCoro::Task<void> DashboardServer::requestCompanionDashboardRestart(
    QString instanceID, QUuid id, CancellationToken token)
{
    auto self = shared_from_this();
    const QString requestID = uuidText(id);
    const JSONValue body
        = JSONObject{{u"request_id"_s, requestID}, {u"expected_instance"_s, instanceID}, {u"interrupt"_s, true}};
    const QueryItems noQuery;
    const JSONValue reply = co_await json(u"api/plugins/vellastrom/lifecycle/dashboard/restart"_s, u"POST"_s, body,
        noQuery, dashboardRestartTimeout, token);
    const auto echoedID = reply[u"request_id"].string();
    // UUID text may come back in either case, so the ids are compared in lower case. An echo of
    // another id, or a state other than "requested", is not an acceptance.
    if (echoedID && echoedID->toLower() == requestID.toLower() && reply[u"state"].string() == u"requested")
        co_return;
    restartConflict(reply[u"error"].string().value_or(u"Dashboard restart was not accepted."_s));
}

QCoro::Task<void> DashboardServer::restartCompanionGateway(QString profile, CancellationToken token)
{
    auto self = shared_from_this();
    // Closing the server ends a wait as it ends a request.
    const auto cancellation = CancellationSource::linkedTo({token, m_session.token()});
    const CancellationToken operation = cancellation.token();
    const QueryItems profileQuery{{u"profile"_s, profile}};

    const JSONValue started
        = co_await json(u"api/gateway/restart"_s, u"POST"_s, std::nullopt, profileQuery, defaultTimeout, operation);
    const auto pid = started[u"ok"].boolValue() ? started[u"pid"].number() : std::nullopt;
    // The negated comparison refuses NaN along with zero and negative ids.
    if (!pid || !(*pid > 0))
        throw VoderiError(VoderiError::Kind::invalidResponse);

    const QueryItems statusQuery{{u"lines"_s, u"1"_s}};
    for (int attempt = 0;;) {
        co_await clock()->sleep(restartPollInterval, operation);
        const JSONValue status = co_await json(u"api/actions/gateway-restart/status"_s, u"GET"_s, std::nullopt,
            statusQuery, restartPollTimeout, operation);
        // A different or missing process id means that the status no longer describes the restart
        // begun above, so its result must not be taken for this one.
        if (!status.isObject() || status[u"pid"].number() != pid)
            restartConflict(u"Gateway restart changed on the server. Check Voderi before trying again."_s);
        if (!status[u"running"].boolValue()) {
            // A missing exit code is an empty optional, unequal to 0.0, and so counts as a
            // failure.
            if (status[u"exit_code"].number() != 0.0)
                restartConflict(u"Gateway restart failed. Check the gateway log in Voderi."_s);
            const JSONValue gateway
                = co_await json(u"api/status"_s, u"GET"_s, std::nullopt, profileQuery, restartPollTimeout, operation);
            const auto state = gateway[u"gateway_state"].string();
            // A clean exit shows only that the restart command ended, so the gateway is asked as
            // well. "degraded" counts as up; in other states the loop goes on polling.
            if (gateway[u"gateway_running"].boolValue() && (state == u"running" || state == u"degraded"))
                co_return;
        }
        // Counted after the check, so the sixtieth attempt is still evaluated in full and gives up
        // without another pause.
        if (++attempt == restartPollLimit)
            restartConflict(u"Gateway restart has not been confirmed. Check Voderi before trying again."_s);
    }
}
