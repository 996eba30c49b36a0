/*
 * Keeps the jobs table in step with a server's job list, its profiles and the filters. Changes to
 * these rebuild the rows in full, while the selection is kept apart as a job id and looked up in
 * the server's list. The load starts from a key that needs both a completed component and a
 * server. Its end and the server's own loading state together decide when the first-load state is
 * over.
 */
#include "shell/JobsTable.h"

#include "model/JobListModel.h"
#include "model/ServerWorkspace.h"
#include "shell/JobRowListModel.h"
#include "support/DateTexts.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"
#include "text/UuidText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString runText(const std::optional<QDateTime> &date)
{
    return date ? DateTexts::monthDayTime(*date) : QString();
}

} // namespace

JobsTable::JobsTable(QObject *parent)
    : QObject(parent)
    , m_rows(new JobRowListModel(this))
    , m_load([this](QString connectionID, CancellationToken token) { return load(connectionID, token); },
          logUnexpectedFailure)
{ }

JobsTable::~JobsTable() = default;

void JobsTable::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // Without this, changes in the previous server would go on rebuilding the rows of the new one.
    disconnectAll(m_serverConnections);
    m_server = server;
    // The new server has not been loaded by this table yet, so the first-load state starts again,
    // even if it had ended for the previous server.
    m_loadEnded = false;
    if (!m_isAwaitingFirstLoad) {
        m_isAwaitingFirstLoad = true;
        Q_EMIT isAwaitingFirstLoadChanged();
    }
    if (m_server) {
        m_serverConnections = connectToChanges(m_server->jobList(), this, [this] {
            updateRows();
            Q_EMIT selectedJobChanged();
        });
        m_serverConnections << connect(m_server, &ServerWorkspace::profilesChanged, this, &JobsTable::updateRows)
                            << connect(m_server, &ServerWorkspace::isLoadingJobsChanged, this,
                                   &JobsTable::updateAwaitingFirstLoad);
    }
    Q_EMIT serverChanged();
    updateRows();
    Q_EMIT selectedJobChanged();
    updateAwaitingFirstLoad();
    // Comes last, so that m_server, its connections and the reset flags are in place before the
    // key can start a load.
    updateLoadKey();
}

void JobsTable::setSelection(const QString &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    Q_EMIT selectedJobChanged();
    // Selecting the same job again returns above, so an inspector closed by hand stays closed
    // until the selection changes.
    setShowingDetails(!m_selection.isEmpty());
}

void JobsTable::setProfileFilter(const QString &profileID)
{
    if (profileID == m_profileFilter)
        return;
    m_profileFilter = profileID;
    Q_EMIT profileFilterChanged();
    updateRows();
}

void JobsTable::setEnabledOnly(bool enabledOnly)
{
    if (enabledOnly == m_enabledOnly)
        return;
    m_enabledOnly = enabledOnly;
    Q_EMIT enabledOnlyChanged();
    updateRows();
}

void JobsTable::setShowingDetails(bool showing)
{
    if (showing == m_showingDetails)
        return;
    m_showingDetails = showing;
    Q_EMIT showingDetailsChanged();
}

void JobsTable::componentComplete()
{
    m_onScreen = true;
    updateLoadKey();
}

void JobsTable::updateRows()
{
    QList<JobRow> rows;
    if (m_server) {
        QHash<QString, QString> names;
        for (const AgentProfile &profile : m_server->profiles())
            names.insert(profile.id, profile.name);
        for (const VoderiJob &job : m_server->jobList()->values()) {
            // Both filters must pass, and an empty profile filter admits all bots. A bot missing
            // from the profiles shows its profile id as name.
            if ((!m_enabledOnly || job.enabled) && (m_profileFilter.isEmpty() || job.profileID == m_profileFilter))
                rows.append(JobRow{job, names.value(job.profileID, job.profileID)});
        }
    }
    // Without a server this assigns an empty list, which clears the previous server's rows.
    m_rows->assign(std::move(rows));
}

int JobsTable::moveSelection(int step)
{
    const QList<JobRow> &rows = m_rows->values();
    if (rows.isEmpty())
        return -1;
    const auto selected
        = std::find_if(rows.cbegin(), rows.cend(), [&](const JobRow &row) { return row.job.id() == m_selection; });
    const qsizetype from = selected == rows.cend() ? -1 : selected - rows.cbegin();
    // The clamp stops at either end: with 5 rows and index 4 selected, a step of 1 gives 5,
    // clamped to 4. A selection that is empty or hidden by a filter gives -1 above and goes to row
    // 0, whatever the step.
    const qsizetype to = std::clamp<qsizetype>(from < 0 ? 0 : from + step, 0, rows.size() - 1);
    setSelection(rows.at(to).job.id());
    return int(to);
}

std::optional<VoderiJob> JobsTable::selectedJob() const
{
    if (!m_server || m_selection.isEmpty())
        return std::nullopt;
    for (const VoderiJob &job : m_server->jobList()->values()) {
        if (job.id() == m_selection)
            return job;
    }
    return std::nullopt;
}

QVariant JobsTable::selectedJobValue() const
{
    const std::optional<VoderiJob> job = selectedJob();
    // A QVariant holding nullptr reaches QML as null, whereas an invalid one would be undefined.
    if (!job)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{u"name"_s, job->name}, {u"schedule"_s, job->schedule}, {u"nextRun"_s, runText(job->nextRun)},
        {u"lastRun"_s, runText(job->lastRun)}, {u"prompt"_s, job->prompt}, {u"script"_s, job->script},
        {u"lastError"_s, job->lastError ? QVariant(*job->lastError) : QVariant::fromValue(nullptr)}};
}

void JobsTable::updateAwaitingFirstLoad()
{
    // The load's end and the server's loading flag can change in either order, so each change
    // calls this and the state ends only when both agree. Once cleared, it returns only with
    // another server.
    if (!m_isAwaitingFirstLoad || !m_loadEnded || !m_server || m_server->isLoadingJobs())
        return;
    m_isAwaitingFirstLoad = false;
    Q_EMIT isAwaitingFirstLoadChanged();
}

void JobsTable::updateLoadKey()
{
    m_load.setKey(m_onScreen && m_server ? std::optional<QString>(uuidText(m_server->connection().id)) : std::nullopt);
}

QCoro::Task<void> JobsTable::load(QString, CancellationToken token)
{
    co_await m_server->refreshJobs(token);
    // A cancelled load must not set m_loadEnded, since setServer may have reset it for another
    // server in the meantime.
    if (token.isCancelled())
        co_return;
    m_loadEnded = true;
    updateAwaitingFirstLoad();
}
