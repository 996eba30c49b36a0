// The task changes of KanbanWorkspace and the wrapper every change runs in.
#include "api/DashboardServer.h"
#include "kanban/KanbanMutationFailure.h"
#include "kanban/KanbanRequestError.h"
#include "kanban/KanbanWorkspace.h"
#include "support/Attempt.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> KanbanWorkspace::mutate(QString board, Operation operation)
{
    // No suspension lies between this test and setIsMutating(true), so on the GUI thread two calls
    // cannot both get past it; the second returns false without starting its operation.
    if (m_isMutating)
        co_return false;
    // Taken before the first suspension, because the workspace may be gone when the coroutine
    // resumes. The token is a local and can still be asked then; members may be touched only after
    // it answers.
    const CancellationToken alive = m_lifetime.token();
    setIsMutating(true);
    setError(std::nullopt);
    // The failure is kept as a value instead of leaving the coroutine, so the refresh and the
    // reset of isMutating below run after a failed change too. The operation stays in this
    // coroutine's frame, which keeps its captures alive while it runs.
    const Attempt<void> outcome = co_await attempt(operation());
    if (alive.isCancelled())
        co_return false;
    std::optional<QString> message;
    if (outcome.failure)
        message = kanbanMutationFailureMessage(outcome.failure);
    // The board is read after the change, whatever read was running before it.
    cancelBoardRead();
    // The user may have put another board on screen during the change; that one is unaffected and
    // is not read here.
    if (m_selectedBoardID == board) {
        co_await refresh(false, CancellationToken());
        if (alive.isCancelled())
            co_return false;
    }
    // Set after the refresh, whose successful read would clear it.
    if (message)
        setError(message);
    // Reset only after the refresh, so further changes are refused until the board has been read
    // again.
    setIsMutating(false);
    co_return !outcome.failure;
}

QCoro::Task<void> KanbanWorkspace::createTask(KanbanTaskDraft draft, QString board, QUuid idempotencyKey)
{
    if (m_isPreview) {
        // The idempotency key doubles as the task id: a repeated create with the same key replaces
        // the card instead of adding a second one.
        upsert(previewTask(draft, uuidText(idempotencyKey), u"triage"_s));
        co_return;
    }
    KanbanRequestError::checkDraft(draft);
    KanbanRequestError::checkBoard(board);
    // The local pointer keeps the client alive until the request ends, even if the workspace and
    // its m_client go first.
    const std::shared_ptr<DashboardServer> client = m_client;
    co_await client->createKanbanTask(std::move(draft), std::move(board), idempotencyKey);
}

QCoro::Task<void> KanbanWorkspace::editTask(KanbanTask task, QString board, KanbanTaskDraft draft)
{
    if (m_isPreview) {
        // Id and status are kept, so the card stays in its column but moves to the end of it.
        upsert(previewTask(draft, task.id, task.status));
        co_return;
    }
    KanbanRequestError::checkDraft(draft);
    KanbanRequestError::checkBoard(board);
    const std::shared_ptr<DashboardServer> client = m_client;
    co_await client->editKanbanTask(task.id, std::move(board), std::move(draft));
}

QCoro::Task<void> KanbanWorkspace::moveTask(KanbanTask task, QString board, QString status, QString note)
{
    if (m_isPreview) {
        const KanbanTaskDraft draft{task.title, task.body, task.assignee.value_or(QString()), task.priority};
        upsert(previewTask(draft, task.id, status));
        co_return;
    }
    KanbanRequestError::checkStatus(status);
    KanbanRequestError::checkBoard(board);
    const std::shared_ptr<DashboardServer> client = m_client;
    co_await client->moveKanbanTask(task.id, std::move(board), std::move(status), std::move(note));
}

QCoro::Task<void> KanbanWorkspace::comment(KanbanTask task, QString board, QString body)
{
    if (m_isPreview) {
        addPreviewComment(task.id, body);
        co_return;
    }
    KanbanRequestError::checkComment(body);
    KanbanRequestError::checkBoard(board);
    const std::shared_ptr<DashboardServer> client = m_client;
    co_await client->commentOnKanbanTask(task.id, std::move(board), std::move(body));
}
