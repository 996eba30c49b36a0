// The companion model's restarts of the gateway and the dashboard.
#include "api/DashboardServer.h"
#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks for the new dashboard, one second apart, before the restart counts as not confirmed.
constexpr int reconnectCheckLimit = 60;
// The wait comes before each check, so giving up takes at least sixty seconds, plus the time the
// requests need.
constexpr auto reconnectInterval = 1s;

// Whether a failed restart request means the dashboard refused it: anything else may be a
// restart under way that took the answer with it.
bool isRefusal(const std::exception_ptr &failure)
{
    // The kind of error can only be read by throwing it again, which needs a failure that is not
    // null; the caller tests that first. Code 409 counts as a refusal, while 503 or a lost
    // connection does not.
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return (error.kind() == VoderiError::Kind::server && error.code() >= 400 && error.code() <= 499)
            || error.is(VoderiError::Kind::webLogin);
    } catch (...) {
        return false;
    }
}

} // namespace

// Does nothing while another restart, an installation or a check is running. Unlike the dashboard
// restart, it takes the answer to the request as the confirmation.
QCoro::Task<void> CompanionModel::restartGateway(CancellationToken token)
{
    if (m_isRestarting || m_isInstalling || m_isChecking)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const CancellationToken stop = beginOperation(token);
    const auto client = m_client;
    beginRestart(u"Restarting gateway…"_s);
    const Attempt<void> restart = co_await attempt(client->restartCompanionGateway(u"default"_s, stop));
    // The model may be going away, so none of its state is changed, not even the restarting flag.
    if (alive.isCancelled())
        co_return;
    if (!restart.failure) {
        setGatewayNeedsRestart(false);
        setRestartNotice(u"Gateway restarted."_s);
    }
    endRestart(restart.failure);
}

QCoro::Task<void> CompanionModel::restartDashboard(CancellationToken token)
{
    if (m_isRestarting || m_isInstalling || m_isChecking)
        co_return;
    if (!m_restartPlan || !m_restartPlan->restartAvailable || !m_restartPlan->instanceID || !m_capabilities)
        co_return;
    // Both are copied before the request: the instance tells the new dashboard from the old one,
    // and the capabilities show whether it is still the same server and account.
    const QString oldInstance = *m_restartPlan->instanceID;
    const CompanionCapabilities oldCapabilities = *m_capabilities;
    const CancellationToken alive = m_lifetime.token();
    const CancellationToken stop = beginOperation(token);
    const auto client = m_client;
    beginRestart(u"Restarting dashboard and reconnecting…"_s);

    std::exception_ptr failure;
    const Attempt<void> request
        = co_await attempt(client->requestCompanionDashboardRestart(oldInstance, QUuid::createUuid(), stop));
    if (alive.isCancelled())
        co_return;
    // Only a refusal or a cancellation ends the restart here. After a success or another failure,
    // such as code 503, the polling decides whether the dashboard restarted.
    if (request.failure && (isRefusal(request.failure) || isCancellation(request.failure))) {
        failure = request.failure;
    } else {
        const Attempt<void> reconnect = co_await attempt(reconnectDashboard(oldInstance, oldCapabilities, alive, stop));
        if (alive.isCancelled())
            co_return;
        failure = reconnect.failure;
    }
    endRestart(failure);
}

// Clears the previous outcome, so that an old error or notice is not shown next to the new
// progress.
void CompanionModel::beginRestart(const QString &progress)
{
    setRestarting(true);
    setRestartError(std::nullopt);
    setRestartNotice(std::nullopt);
    setRestartProgress(progress);
}

// Closes what beginRestart opened. A null failure means success and leaves the error empty, while
// the notice is set by the callers.
void CompanionModel::endRestart(const std::exception_ptr &failure)
{
    if (failure)
        setRestartError(failureMessage(failure));
    m_operation.reset();
    setRestarting(false);
    setRestartProgress(std::nullopt);
}

// Confirms the restart by polling until a different instance answers with both its restart plan
// and its capabilities. It throws when the checks run out, the server or account differs, or the
// plugin version is not the installed one. The caller turns the exception into the restart error.
QCoro::Task<void> CompanionModel::reconnectDashboard(
    QString oldInstance, CompanionCapabilities oldCapabilities, CancellationToken alive, CancellationToken stop)
{
    const auto client = m_client;
    const std::shared_ptr<Clock> clock = client->clock();
    std::optional<DashboardRestartPlan> plan;
    std::optional<CompanionCapabilities> capabilities;
    for (int check = 0; !capabilities; ++check) {
        // Checks 0 to 59 are made; the count of 60 throws before another wait.
        if (check == reconnectCheckLimit) {
            throw VoderiError::server(
                409, u"Dashboard restart has not been confirmed. Check its host service before trying again."_s);
        }
        co_await clock->sleep(reconnectInterval, stop);
        const Attempt<DashboardRestartPlan> read = co_await attempt(client->companionRestartPlan(stop));
        alive.throwIfCancelled();
        // A failed read normally means another try, so a cancellation has to be passed on here or
        // the loop would carry on.
        if (isCancellation(read.failure))
            std::rethrow_exception(read.failure);
        // Not there yet: no answer, or still the old instance.
        if (!read.value || !read.value->instanceID || read.value->instanceID == oldInstance)
            continue;
        // The plan may be readable before the capabilities are. If these fail, the next check
        // reads both again, so the two values kept come from the same check.
        const Attempt<CompanionCapabilities> fresh = co_await attempt(client->companionCapabilities(stop));
        alive.throwIfCancelled();
        if (isCancellation(fresh.failure))
            std::rethrow_exception(fresh.failure);
        if (!fresh.value)
            continue;
        plan = read.value;
        capabilities = fresh.value;
    }

    // Another server answering at this address must not pass for this one.
    if (capabilities->serverID != oldCapabilities.serverID || capabilities->accountID != oldCapabilities.accountID)
        throw VoderiError::server(409, u"The reconnected server identity changed. Check your connection settings."_s);
    // Stored before the version test, so that the model describes the dashboard now running even
    // if that test throws. The needs-restart flag is then left as it was.
    setCapabilities(capabilities);
    setRestartPlan(plan);
    if (m_installedVersion && *m_installedVersion != capabilities->version) {
        throw VoderiError::server(409,
            u"The dashboard restarted but is still loading a different plugin version. Check the plugin "
            u"installation on Voderi."_s);
    }
    setDashboardNeedsRestart(false);
    setRestartNotice(u"Dashboard restarted and reconnected."_s);
    // The store is optional and is held by a guarded pointer, so a destroyed one is skipped.
    if (const QPointer<BotAppearanceStore> appearances = m_appearances) {
        co_await appearances->sync(client, *capabilities);
        alive.throwIfCancelled();
    }
}
