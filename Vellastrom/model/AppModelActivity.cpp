// The desktop-activity heartbeat and the companion refresh pass.
#include "model/AppModel.h"

#include "companion/CompanionModel.h"
#include "errors/CancelledError.h"
#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"

namespace {

// Refreshes one companion's capabilities, then its registration with the server's chats of
// that moment.
QCoro::Task<void> refreshCompanion(QPointer<ServerWorkspace> server, CancellationToken token)
{
    // The body starts running at the call, while the caller's workspace still exists, so the
    // pointer needs no check until the first wait.
    const QPointer<CompanionModel> companion = server->companion();
    co_await companion->refreshCapabilities(token);
    // Either object may have been deleted while the capabilities were fetched.
    if (!server || !companion)
        co_return;
    co_await companion->registerDevice(server->pushSubscriptions());
}

} // namespace

void AppModel::setDesktopActive(bool active)
{
    if (active == m_desktopActive)
        return;
    // Set before the restart, which reads it to choose between heartbeat and inactive report.
    m_desktopActive = active;
    Q_EMIT desktopActiveChanged();
    restartActivityTask();
}

void AppModel::restartActivityTask()
{
    if (m_activityTask)
        m_activityTask->cancel();
    // A cancelled source stays cancelled, so each run needs a new one.
    m_activityTask = CancellationSource();
    const CancellationToken token = m_activityTask->token();
    if (m_desktopActive)
        runDetached(heartbeat(token));
    else
        runDetached(reportInactive(m_servers.values(), token));
}

QCoro::Task<void> AppModel::heartbeat(CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    // Stops on a restart or on the model's destruction, whichever comes first.
    const auto stop = CancellationSource::linkedTo({token, alive});
    const std::shared_ptr<Clock> clock = m_clock;
    for (;;) {
        // Checked before members are touched, since the model may have gone during the last wait.
        if (stop.isCancelled())
            co_return;
        // Preview skips the reports but keeps the loop, so they resume by themselves afterwards.
        if (!m_isPreview) {
            // Every server's report at once; the cycle lasts as long as the slowest.
            std::vector<QCoro::Task<void>> reports;
            // All reports are started before the first wait, so m_servers is not iterated across a
            // suspension.
            for (ServerWorkspace *server : std::as_const(m_servers))
                reports.push_back(server->companion()->reportDesktopActivity(true, stop.token()));
            for (QCoro::Task<void> &report : reports)
                co_await report;
        }
        try {
            // The pause follows the slowest report: if that took 4 seconds, the next cycle begins
            // 19 seconds after this one did.
            co_await clock->sleep(activityInterval, stop.token());
        } catch (const CancelledError &) {
            co_return;
        }
    }
}

QCoro::Task<void> AppModel::reportInactive(QList<ServerWorkspace *> servers, CancellationToken token)
{
    // The servers of the moment of the restart, one after another.
    QList<QPointer<CompanionModel>> companions;
    // Weak pointers are collected before the first wait, because a workspace may be deleted while
    // an earlier report is under way.
    for (ServerWorkspace *server : std::as_const(servers))
        companions.append(server->companion());
    for (const QPointer<CompanionModel> &companion : std::as_const(companions)) {
        if (companion)
            co_await companion->reportDesktopActivity(false, token);
    }
}

QCoro::Task<void> AppModel::refreshCompanions(CancellationToken token)
{
    if (m_isPreview)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    std::vector<QCoro::Task<void>> refreshes;
    for (ServerWorkspace *server : std::as_const(m_servers)) {
        // With no selection the id comparison is false, leaving only companions with notifications
        // on.
        if (server->connection().id == m_selectedConnectionID || server->companion()->notificationsEnabled())
            refreshes.push_back(refreshCompanion(server, token));
    }
    for (QCoro::Task<void> &refresh : refreshes)
        co_await refresh;
    // The lifetime test comes first because m_desktopActive belongs to the model. Restarting
    // reports at once instead of after the rest of the 15-second pause.
    if (!alive.isCancelled() && !token.isCancelled() && m_desktopActive)
        restartActivityTask();
}

void AppModel::refreshCompanions()
{
    runDetached(refreshCompanions(CancellationToken()));
}
