// The companion model's installation and updates of the plugin.
#include "api/DashboardServer.h"
#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "companion/CompanionPluginSettings.h"
#include "companion/CompanionUpdateReceipt.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Receipt reads after an update request, one second apart, before it counts as not confirmed.
constexpr int receiptPollLimit = 60;
// One second between reads and at most 60 reads: an update still running after about a minute,
// plus the time of the requests, counts as unconfirmed.
constexpr auto receiptPollInterval = 1s;

QString revision()
{
    return QString::fromLatin1(CompanionPluginSettings::revision);
}

// Ends the operation when the model went while it waited.
void ensureAlive(const CancellationToken &alive)
{
    alive.throwIfCancelled();
}

} // namespace

// Picks the path, keeps the operation's state and turns a failure into the error text;
// updatePlugin, installPlugin and completeInstallation send the requests and report trouble by
// throwing.
QCoro::Task<void> CompanionModel::installOrUpdatePlugin(
    QList<AgentProfile> profiles, bool update, CancellationToken token)
{
    if (m_isInstalling || m_isRestarting)
        co_return;
    if (update && needsBootstrap()) {
        setError(u"This older plugin needs one server-side upgrade with Python dependency approval. Use the command "
                 u"shown below, restart the Voderi dashboard, then check connection."_s);
        co_return;
    }
    // Two tokens: alive tells only whether the model still exists, stop also ends with the
    // caller's token or cancelOperation(). Both are locals, so they can be tested after a wait in
    // which the model was destroyed.
    const CancellationToken alive = m_lifetime.token();
    const CancellationToken stop = beginOperation(token);
    setInstalling(true);
    setError(std::nullopt);
    setRestartError(std::nullopt);
    setRestartNotice(std::nullopt);
    // The state before the installation is saved now, because the new capabilities and plan
    // overwrite it; applyDashboardRestartRule() compares against it later.
    setInstalledFromVersion(m_capabilities ? std::optional(m_capabilities->version) : std::nullopt);
    setInstalledFromInstance(m_restartPlan ? m_restartPlan->instanceID : std::nullopt);

    std::exception_ptr failure;
    try {
        bool completes = true;
        if (update) {
            // Every other bot first, "default" last.
            QList<UpdateTarget> targets;
            std::optional<QString> defaultName;
            for (const AgentProfile &profile : std::as_const(profiles)) {
                if (profile.id == u"default")
                    defaultName = profile.name;
                else
                    targets.append({profile.id, profile.name});
            }
            // Profiles a, default, b give the order a, b, default. The default target is added
            // even when the list has none, under the name "Default bot".
            targets.append({u"default"_s, defaultName.value_or(u"Default bot"_s)});
            co_await updatePlugin(targets, alive, stop);
        } else {
            QStringList profileIDs;
            for (const AgentProfile &profile : std::as_const(profiles))
                profileIDs.append(profile.id);
            completes = co_await installPlugin(profileIDs, alive, stop);
        }
        if (completes)
            co_await completeInstallation(alive, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    // No member may be used once the model is gone, not even to clear the flags.
    if (alive.isCancelled())
        co_return;
    if (failure)
        setError(failureMessage(failure));
    // Success, failure and cancellation all pass here while the model lives, so it does not stay
    // marked as installing. The operation goes first: a listener of isInstallingChanged that calls
    // cancelOperation() finds nothing to stop.
    m_operation.reset();
    setInstalling(false);
    setInstallationProgress(std::nullopt);
}

QCoro::Task<bool> CompanionModel::installPlugin(QStringList profileIDs, CancellationToken alive, CancellationToken stop)
{
    // A shared copy keeps the client alive through the waits, whatever happens to the model.
    const auto client = m_client;
    setInstallationProgress(u"Installing plugin…"_s);
    co_await client->installCompanion(
        QString::fromLatin1(CompanionPluginSettings::repository), revision(), false, stop);
    ensureAlive(alive);
    // Set as soon as the install request succeeds, so a failure further down still leaves both
    // restarts asked for.
    setGatewayNeedsRestart(true);
    setDashboardNeedsRestart(true);
    const CompanionCapabilities capabilities = co_await client->companionCapabilities(stop);
    ensureAlive(alive);
    setCapabilities(capabilities);
    // A plugin without a usable updater cannot be enabled from here; it is installed all the same.
    if (!capabilities.updater || !capabilities.updater->isSupported())
        co_return false;
    const QStringList notEnabled = co_await client->enableCompanionProfiles(profileIDs, revision(), false, stop);
    ensureAlive(alive);
    if (!notEnabled.isEmpty())
        throw VoderiError::server(409, u"Plugin setup needs attention for: "_s + notEnabled.join(u", "_s) + u"."_s);
    co_return true;
}

// Updates one bot at a time. The first failure throws and leaves the later ones untouched, so
// "default" is updated only after the other bots were confirmed.
QCoro::Task<void> CompanionModel::updatePlugin(
    QList<UpdateTarget> targets, CancellationToken alive, CancellationToken stop)
{
    const auto client = m_client;
    const std::shared_ptr<Clock> clock = client->clock();
    for (const UpdateTarget &target : std::as_const(targets)) {
        setInstallationProgress(u"Updating "_s + target.name + u"…"_s);
        // One new id per bot ties the request to its receipt; the status reads below must pass the
        // same one.
        const QUuid requestID = QUuid::createUuid();
        Attempt<CompanionUpdateReceipt> sent
            = co_await attempt(client->updateCompanionProfile(target.profileID, revision(), requestID, stop));
        ensureAlive(alive);
        if (sent.failure && !isCancellation(sent.failure)) {
            // The companion may have taken the update although its answer was lost: its receipt
            // tells.
            Attempt<CompanionUpdateReceipt> recovered
                = co_await attempt(client->companionUpdateStatus(requestID, target.profileID, revision(), stop));
            ensureAlive(alive);
            if (isCancellation(recovered.failure))
                std::rethrow_exception(recovered.failure);
            // When the lookup fails as well, the first failure stays and is the one reported.
            if (recovered.value)
                sent = recovered;
        }
        if (sent.failure)
            std::rethrow_exception(sent.failure);
        CompanionUpdateReceipt receipt = *sent.value;
        // Each round sleeps before it reads; a receipt already settled skips the loop. A read that
        // throws ends the whole update.
        for (int reads = 0; receipt.state == u"running" && reads < receiptPollLimit; ++reads) {
            co_await clock->sleep(receiptPollInterval, stop);
            receipt = co_await client->companionUpdateStatus(requestID, target.profileID, revision(), stop);
            ensureAlive(alive);
        }
        // Reached too by a receipt still running after the last read; with no error text of its
        // own, the message then says "(running)".
        if (receipt.state != u"complete") {
            throw VoderiError::server(409,
                u"Update for "_s + target.name + u" was not confirmed ("_s + receipt.error.value_or(receipt.state)
                    + u"). Check Voderi before starting another update."_s);
        }
    }
}

QCoro::Task<void> CompanionModel::completeInstallation(CancellationToken alive, CancellationToken stop)
{
    const auto client = m_client;
    setGatewayNeedsRestart(true);
    setDashboardNeedsRestart(true);
    // Later refreshes compare this with the version the dashboard reports, so it is recorded
    // before the read below can fail.
    setInstalledVersion(QString::fromLatin1(CompanionPluginSettings::version));
    // The plugin is in place; a failed read of it now leaves that so, without an error.
    const Attempt<CompanionCapabilities> read = co_await attempt(client->companionCapabilities(stop));
    ensureAlive(alive);
    if (read.failure)
        co_return;
    const CompanionCapabilities capabilities = *read.value;
    setCapabilities(capabilities);
    if (capabilities.lifecycle && capabilities.lifecycle->isSupported()) {
        const Attempt<DashboardRestartPlan> plan = co_await attempt(client->companionRestartPlan(stop));
        ensureAlive(alive);
        // Stopped here, the plan read says nothing of the dashboard: keep the one known.
        if (isCancellation(plan.failure))
            std::rethrow_exception(plan.failure);
        setRestartPlan(plan.value);
    }
    if (const QPointer<BotAppearanceStore> appearances = m_appearances) {
        co_await appearances->sync(client, capabilities);
        ensureAlive(alive);
    }
}
