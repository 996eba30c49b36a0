/*
 * Keeps the detail of one selected task up to date and offers it to the view as ready texts and
 * rows. While the model is active and has a store and a task, a polling coroutine reads the
 * detail, sleeps and reads again; a change of store, selection, clock or activity starts it anew.
 * Until the first detail arrives, the task handed over with the selection is shown. Comments are
 * posted through the store and followed by a fresh read. Coroutines can outlive the model, so they
 * check a cancellation token after each wait before they touch members.
 */
#include "kanbanscreens/KanbanTaskDetailModel.h"

#include "errors/CancelledError.h"
#include "kanban/KanbanMutationFailure.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanAssignees.h"
#include "kanbanscreens/KanbanEditorRequest.h"
#include "kanbanscreens/KanbanMoveRequest.h"
#include "kanbanscreens/KanbanServerProfiles.h"
#include "kanbanscreens/KanbanStatus.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DateTexts.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

#include <QLocale>

using namespace Qt::StringLiterals;

KanbanTaskDetailModel::KanbanTaskDetailModel(QObject *parent)
    : QObject(parent)
{ }

KanbanTaskDetailModel::~KanbanTaskDetailModel()
{
    if (m_polling)
        m_polling->cancel();
}

void KanbanTaskDetailModel::setStore(KanbanWorkspace *store)
{
    if (store == m_store)
        return;
    disconnectAll(m_storeConnections);
    m_store = store;
    if (m_store) {
        m_storeConnections = {
            connect(m_store, &KanbanWorkspace::workflowChanged, this, &KanbanTaskDetailModel::taskChanged),
            connect(m_store, &KanbanWorkspace::errorChanged, this, &KanbanTaskDetailModel::messageChanged),
            connect(m_store, &KanbanWorkspace::isMutatingChanged, this, &KanbanTaskDetailModel::canChangeChanged),
        };
    }
    Q_EMIT storeChanged();
    Q_EMIT taskChanged();
    Q_EMIT messageChanged();
    Q_EMIT canChangeChanged();
    restartPolling();
}

void KanbanTaskDetailModel::setSelection(const KanbanTaskSelection &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT taskChanged();
    restartPolling();
}

ServerWorkspace *KanbanTaskDetailModel::server() const
{
    return m_server;
}

void KanbanTaskDetailModel::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // Cut first, so that the old server can no longer replace the profiles.
    disconnect(m_profilesConnection);
    m_server = server;
    Q_EMIT serverChanged();
    // This calls setProfiles() at once, with an empty list when there is no server, so names from
    // the old server do not linger.
    m_profilesConnection = followServerProfiles(
        m_server, this, [this](QList<AgentProfile> profiles) { setProfiles(std::move(profiles)); });
}

void KanbanTaskDetailModel::setProfiles(QList<AgentProfile> profiles)
{
    m_profiles = std::move(profiles);
    // The names of the assignee and of the runs' profiles are looked up in this list.
    Q_EMIT taskChanged();
}

void KanbanTaskDetailModel::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
    // A running loop holds the clock it started with, so only a new loop uses this one.
    restartPolling();
}

AppModel *KanbanTaskDetailModel::model() const
{
    return m_model;
}

void KanbanTaskDetailModel::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
    setClock(m_model ? m_model->clock() : Clock::system());
}

void KanbanTaskDetailModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    restartPolling();
}

void KanbanTaskDetailModel::restartPolling()
{
    // Cancelled before it is let go, so that the old loop ends instead of running beside the new
    // one.
    if (m_polling)
        m_polling->cancel();
    m_polling.reset();
    if (!m_active || !m_store || m_selection.task.id.isEmpty())
        return;
    m_polling = CancellationSource::linkedTo({m_lifetime.token()});
    runDetached(poll(m_polling->token()));
}

QCoro::Task<void> KanbanTaskDetailModel::poll(CancellationToken token)
{
    // The token is linked to this model's lifetime: while it holds, the model lives. Members are
    // read only after checking it.
    const std::shared_ptr<Clock> clock = m_clock;
    // The first read comes before any sleep, so a new loop does not wait a whole interval to show
    // something.
    co_await reload(token);
    while (!token.isCancelled()) {
        try {
            co_await clock->sleep(pollInterval, token);
        } catch (const CancelledError &) {
            co_return;
        }
        if (token.isCancelled())
            co_return;
        // No read while the store carries out a change; the loop sleeps another interval and looks
        // again.
        if (!m_store || !m_store->isMutating())
            co_await reload(token);
    }
}

QCoro::Task<void> KanbanTaskDetailModel::reload(CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    // Numbers the reads so that only the latest counts: if a poll is read 4 and a refresh read 5,
    // the answer to 4 is dropped even when it arrives last.
    const int revision = ++m_reloadRevision;
    const QPointer<KanbanWorkspace> store = m_store;
    if (!store)
        co_return;
    const Attempt<KanbanTaskDetail> outcome
        = co_await attempt(store->taskDetail(shownTask(), m_selection.board, token));
    // The lifetime comes first: the revision is a member and may be read only while the model
    // lives.
    if (alive.isCancelled() || token.isCancelled() || revision != m_reloadRevision)
        co_return;
    // A failure sets only the message; a detail read earlier stays on show.
    if (outcome.value)
        setDetail(*outcome.value);
    else
        setLoadError(kanbanFailureMessage(outcome.failure));
}

void KanbanTaskDetailModel::refresh()
{
    // Bound to the model's lifetime rather than to the polling, so it also works while the model
    // is inactive.
    runDetached(reload(m_lifetime.token()));
}

void KanbanTaskDetailModel::setDetail(KanbanTaskDetail detail)
{
    // Must be read before the detail is stored, or the first one could not be told from later
    // ones.
    const bool wasLoaded = m_detail.has_value();
    // A poll that brings nothing new announces nothing, which spares the view from rebuilding its
    // rows.
    if (detail != m_detail) {
        m_detail = std::move(detail);
        Q_EMIT taskChanged();
    }
    setLoadError(std::nullopt);
    // canChange() needs a detail, so the first one can turn it true; later ones only replace it.
    if (!wasLoaded) {
        Q_EMIT messageChanged();
        Q_EMIT canChangeChanged();
    }
}

void KanbanTaskDetailModel::setLoadError(std::optional<QString> message)
{
    if (message == m_loadError)
        return;
    m_loadError = std::move(message);
    Q_EMIT messageChanged();
}

KanbanTask KanbanTaskDetailModel::shownTask() const
{
    return m_detail ? m_detail->task : m_selection.task;
}

QString KanbanTaskDetailModel::title() const
{
    return shownTask().title;
}

QString KanbanTaskDetailModel::statusLabel() const
{
    const QList<KanbanWorkflow::Column> columns
        = m_store ? m_store->workflow().columns : QList<KanbanWorkflow::Column>();
    return KanbanStatus::label(shownTask().status, columns);
}

QString KanbanTaskDetailModel::assigneeName() const
{
    const std::optional<QString> assignee = shownTask().assignee;
    return assignee ? KanbanAssignees::name(*assignee, m_profiles) : u"Unassigned"_s;
}

QString KanbanTaskDetailModel::priorityText() const
{
    return QLocale().toString(shownTask().priority);
}

QString KanbanTaskDetailModel::createdText() const
{
    const std::optional<QDateTime> created = shownTask().createdAt;
    return created ? DateTexts::monthDayTime(*created) : QString();
}

QString KanbanTaskDetailModel::instructions() const
{
    return shownTask().body;
}

QVariant KanbanTaskDetailModel::blockReason() const
{
    // The status is checked too, so a reason that is still in the detail is not shown once the
    // task has left "blocked".
    if (!m_detail || !m_detail->blockReason || m_detail->task.status != u"blocked")
        return {};
    return *m_detail->blockReason;
}

QString KanbanTaskDetailModel::summary() const
{
    return shownTask().summary;
}

QString KanbanTaskDetailModel::result() const
{
    const KanbanTask task = shownTask();
    // A result equal to the summary is left out, so the same text does not appear twice.
    return task.result == task.summary ? QString() : task.result;
}

QVariant KanbanTaskDetailModel::failure() const
{
    const std::optional<QString> failure = shownTask().failure;
    // An invalid variant stands for no failure, which keeps it apart from a failure with an empty
    // text.
    return failure ? QVariant(*failure) : QVariant();
}

QVariantList KanbanTaskDetailModel::moveTargets() const
{
    QVariantList targets;
    if (!m_store)
        return targets;
    for (const KanbanWorkflow::Column &column : m_store->workflow().targets(shownTask().status))
        targets.append(QVariantMap{{u"id"_s, column.id}, {u"label"_s, column.label}});
    return targets;
}

QVariantList KanbanTaskDetailModel::runs() const
{
    QVariantList rows;
    if (!m_detail)
        return rows;
    // Walked backwards: runs held as 1, 2, 3 give the rows 3, 2, 1.
    for (auto run = m_detail->runs.crbegin(); run != m_detail->runs.crend(); ++run) {
        rows.append(QVariantMap{
            {u"id"_s, run->id},
            {u"outcome"_s, run->outcome},
            {u"profileName"_s, run->profile ? KanbanAssignees::name(*run->profile, m_profiles) : QString()},
            {u"started"_s, run->startedAt ? DateTexts::monthDayTime(*run->startedAt) : QString()},
            {u"summary"_s, run->summary},
            {u"hasError"_s, run->error.has_value()},
            {u"error"_s, run->error.value_or(QString())},
        });
    }
    return rows;
}

QVariantList KanbanTaskDetailModel::comments() const
{
    QVariantList rows;
    if (!m_detail)
        return rows;
    for (const KanbanTaskDetail::Comment &comment : m_detail->comments) {
        // The time goes out as a date, not a text as in runs(), so that age() can word it against
        // the current time.
        rows.append(QVariantMap{
            {u"id"_s, comment.id},
            {u"author"_s, comment.author},
            {u"body"_s, comment.body},
            {u"createdAt"_s, comment.createdAt ? QVariant(*comment.createdAt) : QVariant()},
        });
    }
    return rows;
}

QVariant KanbanTaskDetailModel::message() const
{
    // A failed read of this task hides the store's own error until a read succeeds.
    if (m_loadError)
        return *m_loadError;
    if (m_store && m_store->error())
        return *m_store->error();
    return {};
}

void KanbanTaskDetailModel::setComment(const QString &comment)
{
    if (comment == m_comment)
        return;
    m_comment = comment;
    Q_EMIT commentChanged();
    // Needed for canPost(), which depends on the comment's text.
    Q_EMIT canChangeChanged();
}

bool KanbanTaskDetailModel::canChange() const
{
    return m_detail && m_store && !m_store->isMutating();
}

bool KanbanTaskDetailModel::canPost() const
{
    return canChange() && !m_comment.trimmed().isEmpty();
}

QCoro::Task<bool> KanbanTaskDetailModel::postComment()
{
    const CancellationToken alive = m_lifetime.token();
    const QPointer<KanbanWorkspace> store = m_store;
    const QString body = m_comment.trimmed();
    if (!store || !m_detail || body.isEmpty())
        co_return false;
    // Task and board are copied, so the comment goes to the task shown now even if the selection
    // changes during the wait.
    const KanbanTask task = shownTask();
    const QString board = m_selection.board;
    // Built before the co_await: g++ 12 destroys a closure made inside one twice.
    KanbanWorkspace::Operation operation = [store, task, board, body] { return store->comment(task, board, body); };
    const bool posted = co_await store->mutate(board, std::move(operation));
    // After a failure the typed comment stays in place. The lifetime check must come before
    // setComment(), which touches members.
    if (!posted || alive.isCancelled())
        co_return false;
    setComment(QString());
    // Read at once, so the new comment need not wait for the next poll.
    co_await reload(alive);
    co_return true;
}

void KanbanTaskDetailModel::post()
{
    runDetached(postAndForget());
}

QCoro::Task<void> KanbanTaskDetailModel::postAndForget()
{
    // Drops the result, since post() has no caller waiting for it.
    co_await postComment();
}

QString KanbanTaskDetailModel::age(const QDateTime &date, const QDateTime &now) const
{
    return DateTexts::relative(date, now);
}

QVariant KanbanTaskDetailModel::editRequest() const
{
    // Carries a copy of the task, so later polls do not alter a request already handed out.
    return QVariant::fromValue(KanbanEditorRequest{m_selection.board, shownTask()});
}

QVariant KanbanTaskDetailModel::moveRequest(const QString &status) const
{
    // The status is not checked here; KanbanMoveForm::move() compares it with the workflow's
    // targets.
    return QVariant::fromValue(KanbanMoveRequest{m_selection.board, shownTask(), status});
}
