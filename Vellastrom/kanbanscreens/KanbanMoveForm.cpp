/*
 * Prepares and carries out the move of one task. The texts are worked out from the request on each
 * read, the target label also from the store's workflow, so the setters announce what depends on
 * the value they change. Confirming starts a detached coroutine, which checks the target against
 * the workflow and hands the move to the store as an operation. The coroutines may outlive the
 * form, so they work on copies and check the lifetime token before touching it again.
 */
#include "kanbanscreens/KanbanMoveForm.h"

#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanCardContent.h"
#include "kanbanscreens/KanbanStatus.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

#include <algorithm>

using namespace Qt::StringLiterals;

KanbanMoveForm::KanbanMoveForm(QObject *parent)
    : QObject(parent)
{ }

KanbanMoveForm::~KanbanMoveForm() = default;

void KanbanMoveForm::setStore(KanbanWorkspace *store)
{
    if (store == m_store)
        return;
    // Dropped before the new store is set, or the old one's changes would go on refreshing this
    // form.
    disconnectAll(m_storeConnections);
    m_store = store;
    if (m_store) {
        m_storeConnections = {
            connect(m_store, &KanbanWorkspace::workflowChanged, this, &KanbanMoveForm::targetLabelChanged),
            connect(m_store, &KanbanWorkspace::isMutatingChanged, this, &KanbanMoveForm::canConfirmChanged),
        };
    }
    Q_EMIT storeChanged();
    Q_EMIT targetLabelChanged();
    Q_EMIT canConfirmChanged();
}

void KanbanMoveForm::setRequest(const KanbanMoveRequest &request)
{
    if (request == m_request)
        return;
    m_request = request;
    Q_EMIT requestChanged();
    Q_EMIT targetLabelChanged();
    Q_EMIT canConfirmChanged();
}

void KanbanMoveForm::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    Q_EMIT noteChanged();
    // The note decides whether a move to "blocked" or "done" can be confirmed.
    Q_EMIT canConfirmChanged();
}

bool KanbanMoveForm::isArchive() const
{
    return m_request.status == u"archived";
}

QString KanbanMoveForm::title() const
{
    return isArchive() ? u"Archive task"_s : u"Move task"_s;
}

QString KanbanMoveForm::headline() const
{
    return KanbanCardContent::bounded(m_request.taskTitle());
}

QString KanbanMoveForm::targetLabel() const
{
    const QList<KanbanWorkflow::Column> columns
        = m_store ? m_store->workflow().columns : QList<KanbanWorkflow::Column>();
    return KanbanStatus::label(m_request.status, columns);
}

QString KanbanMoveForm::footer() const
{
    // The first match wins: a task moved from "running" to "ready" shows only the text about its
    // worker run.
    if (m_request.task.status == u"running")
        return u"Moving this task ends its current worker run."_s;
    if (m_request.status == u"ready")
        return u"Voderi can start the task automatically when a bot is assigned."_s;
    return {};
}

bool KanbanMoveForm::takesNote() const
{
    return m_request.status == u"blocked" || m_request.status == u"done";
}

QString KanbanMoveForm::noteHeader() const
{
    if (m_request.status == u"blocked")
        return u"What is blocking this task?"_s;
    if (m_request.status == u"done")
        return u"Completion summary"_s;
    return {};
}

bool KanbanMoveForm::canConfirm() const
{
    if (!m_store || m_store->isMutating())
        return false;
    // A note of spaces counts as none: it holds back a move to "done", while a move to "ready"
    // needs no note at all.
    return !takesNote() || !m_note.trimmed().isEmpty();
}

void KanbanMoveForm::confirm()
{
    runDetached(confirmMove());
}

QCoro::Task<void> KanbanMoveForm::confirmMove()
{
    // Taken before the wait, as the form may be gone when move() comes back.
    const CancellationToken alive = m_lifetime.token();
    const bool moved = co_await move();
    // The local result hides the signal of the same name, hence the explicit this.
    if (moved && !alive.isCancelled())
        Q_EMIT this->moved();
}

QCoro::Task<bool> KanbanMoveForm::move()
{
    const QPointer<KanbanWorkspace> store = m_store;
    if (!store)
        co_return false;
    // Copied so that a request set during the wait cannot change the move under way.
    const KanbanMoveRequest request = m_request;
    // The note goes as typed; only moves to "blocked" and "done" carry one.
    const QString note = takesNote() ? m_note : QString();
    // Archiving is not looked up among the workflow's targets. Other moves are checked against the
    // workflow as it is now, which may have changed since the move was asked for.
    if (!isArchive()) {
        const QList<KanbanWorkflow::Column> targets = store->workflow().targets(request.task.status);
        if (std::none_of(targets.cbegin(), targets.cend(),
                [&](const KanbanWorkflow::Column &target) { return target.id == request.status; }))
            co_return false;
    }
    // Built before the co_await: g++ 12 destroys a closure made inside one twice.
    KanbanWorkspace::Operation operation
        = [store, request, note] { return store->moveTask(request.task, request.board, request.status, note); };
    // Only locals are used from here on, so the form may be destroyed during the wait.
    const bool moved = co_await store->mutate(request.board, std::move(operation));
    co_return moved;
}
