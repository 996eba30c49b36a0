// The kanban half of DashboardServer: the plugin's boards, workflow, board snapshots and tasks.
#include "KanbanDirectory.h"
#include "KanbanFields.h"
#include "KanbanSnapshot.h"
#include "KanbanTaskDetail.h"
#include "KanbanTaskDraft.h"
#include "KanbanWorkflow.h"
#include "api/DashboardServer.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// The argument checks run before a URL is built, a sign-in starts or anything is sent.
// A slug of nothing but white space names no board; the server would pick one of its own.
void checkBoard(const QString &board)
{
    if (board.trimmed().isEmpty())
        KanbanFields::fail();
}

// An empty id would vanish from the path and address the task list instead of one task.
void checkTask(const QString &taskID)
{
    if (taskID.isEmpty())
        KanbanFields::fail();
}

// Reports an invalid draft with the same error as an unreadable reply, so callers handle one kind.
void checkDraft(const KanbanTaskDraft &draft)
{
    if (!draft.isValid())
        KanbanFields::fail();
}

// Meant for fixed names: "boards" gives "api/plugins/kanban/boards". Task IDs go through taskURL
// instead, which passes them as separate components.
QString pluginPath(const QString &name)
{
    return u"api/plugins/kanban/"_s + name;
}

QueryItems boardQuery(const QString &board)
{
    return {{u"board"_s, board}};
}

// The task id is one percent-encoded path segment, whatever it holds.
QUrl taskURL(
    const ServerConnection &connection, const QString &taskID, const QString &board, const QStringList &below = {})
{
    // Task "a/b" with "comments" below it gives six components, the fifth being "a/b"; joined as
    // plain text, its slash would split it into two.
    const QStringList components = QStringList{u"api"_s, u"plugins"_s, u"kanban"_s, u"tasks"_s, taskID} + below;
    return connection.endpoint(components, boardQuery(board));
}

JSONValue moveBody(const QString &status, const QString &note)
{
    JSONObject body{{u"status"_s, status}};
    if (status == u"blocked"_s) {
        body.insert(u"block_reason"_s, note);
    } else if (status == u"done"_s) {
        body.insert(u"summary"_s, note);
        body.insert(u"result"_s, note);
    }
    return body;
}

// The match is exact and case-sensitive, so "Done" is refused, as is a column ID outside this set
// even if a snapshot contains it.
bool isMoveStatus(const QString &status)
{
    static const QSet<QString> statuses{u"triage"_s, u"todo"_s, u"ready"_s, u"blocked"_s, u"done"_s, u"archived"_s};
    return statuses.contains(status);
}

// A reply that is not an object, or has no "task", reads as null and so fails.
KanbanTask returnedTask(const JSONValue &reply)
{
    return KanbanTask::fromJson(reply[u"task"]);
}

} // namespace

QCoro::Task<KanbanDirectory> DashboardServer::kanbanBoards(CancellationToken token)
{
    // Held in the coroutine frame, this pointer keeps the server object alive while the request is
    // suspended. The methods below start the same way.
    auto self = shared_from_this();
    const QUrl url = m_connection.endpoint(pluginPath(u"boards"_s));
    const JSONValue reply = co_await send(url, u"GET"_s, std::nullopt, defaultTimeout, std::move(token));
    co_return KanbanDirectory::fromJson(reply);
}

// Takes no board, so the workflow is read once for the whole plugin.
QCoro::Task<KanbanWorkflow> DashboardServer::kanbanWorkflow(CancellationToken token)
{
    auto self = shared_from_this();
    const QUrl url = m_connection.endpoint(pluginPath(u"workflow"_s));
    const JSONValue reply = co_await send(url, u"GET"_s, std::nullopt, defaultTimeout, std::move(token));
    co_return KanbanWorkflow::fromJson(reply);
}

QCoro::Task<KanbanSnapshot> DashboardServer::kanbanBoard(QString board, CancellationToken token)
{
    auto self = shared_from_this();
    checkBoard(board);
    const QUrl url = m_connection.endpoint(pluginPath(u"board"_s), boardQuery(board));
    const JSONValue reply = co_await send(url, u"GET"_s, std::nullopt, defaultTimeout, std::move(token));
    co_return KanbanSnapshot::fromJson(reply);
}

// Unlike the create, edit and move calls, this reads the whole reply as the task detail instead of
// taking its "task" member.
QCoro::Task<KanbanTaskDetail> DashboardServer::kanbanTask(QString taskID, QString board, CancellationToken token)
{
    auto self = shared_from_this();
    checkBoard(board);
    checkTask(taskID);
    const QUrl url = taskURL(m_connection, taskID, board);
    const JSONValue reply = co_await send(url, u"GET"_s, std::nullopt, defaultTimeout, std::move(token));
    co_return KanbanTaskDetail::fromJson(reply);
}

QCoro::Task<KanbanTask> DashboardServer::createKanbanTask(
    KanbanTaskDraft draft, QString board, QUuid idempotencyKey, CancellationToken token)
{
    auto self = shared_from_this();
    checkDraft(draft);
    checkBoard(board);
    const QUrl url = m_connection.endpoint(pluginPath(u"tasks"_s), boardQuery(board));
    JSONObject body = draft.jsonObject();
    // Added here because the draft is shared with editing, which must not send the task back to
    // triage.
    body.insert(u"triage"_s, true);
    // The caller supplies the key, so repeating a create with the same key lets the server
    // recognise it as the same request.
    body.insert(u"idempotency_key"_s, uuidText(idempotencyKey));
    const JSONValue reply = co_await send(url, u"POST"_s, JSONValue(body), defaultTimeout, std::move(token));
    co_return returnedTask(reply);
}

QCoro::Task<KanbanTask> DashboardServer::editKanbanTask(
    QString taskID, QString board, KanbanTaskDraft draft, CancellationToken token)
{
    auto self = shared_from_this();
    checkDraft(draft);
    checkBoard(board);
    checkTask(taskID);
    const QUrl url = taskURL(m_connection, taskID, board);
    // The body is the draft's fields alone, without the triage flag and key that creation adds.
    const JSONValue body(draft.jsonObject());
    const JSONValue reply = co_await send(url, u"PATCH"_s, body, defaultTimeout, std::move(token));
    co_return returnedTask(reply);
}

QCoro::Task<KanbanTask> DashboardServer::moveKanbanTask(
    QString taskID, QString board, QString status, QString note, CancellationToken token)
{
    auto self = shared_from_this();
    // Checked before moveBody, which would put any status into the body without complaint.
    if (!isMoveStatus(status))
        KanbanFields::fail();
    checkBoard(board);
    checkTask(taskID);
    const QUrl url = taskURL(m_connection, taskID, board);
    const JSONValue body = moveBody(status, note);
    const JSONValue reply = co_await send(url, u"PATCH"_s, body, defaultTimeout, std::move(token));
    co_return returnedTask(reply);
}

QCoro::Task<void> DashboardServer::commentOnKanbanTask(
    QString taskID, QString board, QString body, CancellationToken token)
{
    auto self = shared_from_this();
    // Trimming is only for this test: "  hi " is accepted and sent with its spaces, while a
    // comment of nothing but white space is refused.
    if (body.trimmed().isEmpty())
        KanbanFields::fail();
    checkBoard(board);
    checkTask(taskID);
    const QUrl url = taskURL(m_connection, taskID, board, {u"comments"_s});
    const JSONValue comment(JSONObject{{u"body"_s, body}, {u"author"_s, u"dashboard"_s}});
    // The reply's content is ignored, so a caller who wants to see the new comment has to read the
    // task again.
    co_await send(url, u"POST"_s, comment, defaultTimeout, std::move(token));
}
