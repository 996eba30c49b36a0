/*
 * Answers the kanban plugin's HTTP routes from the simulator's shared data. Each request gets its
 * own short-lived handler, which parses the body once, matches the path and method, finds the
 * board named in the query and then reads or changes it in place. Writes first pass a gate where a
 * test can plant a single refusal. Changes check everything before they touch a task, so a refused
 * request leaves the task as it was.
 */
#include "SimKanban.h"

#include "SimServer.h"
#include "errors/JsonError.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

HttpResponse reply(int status, const JSONValue &value)
{
    return HttpResponse::json(status, value.toJson());
}

HttpResponse refusal(int status, const QString &detail)
{
    return reply(status, JSONObject{{u"detail"_s, detail}});
}

JSONValue requestBody(const HttpRequest &request)
{
    try {
        return JSONValue::parse(request.body);
    } catch (const JsonError &) {
        return {};
    }
}

// Seconds with a millisecond fraction, so 1500 ms becomes 1.5.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

// Anything that is not a string counts as blank too. Callers rely on this: once a member has
// passed the check, they dereference its string without testing again.
bool isBlank(const JSONValue &text)
{
    return text.string().value_or(QString()).trimmed().isEmpty();
}

// The draft members a creation or an edit carries; an empty assignee unassigns.
void applyDraft(JSONObject &fields, const JSONValue &body)
{
    // Members that are absent or of another type are skipped, so the fields keep their earlier
    // values.
    for (const QString &key : {u"title"_s, u"body"_s}) {
        if (const auto text = body[key].string())
            fields.insert(key, *text);
    }
    if (const auto assignee = body[u"assignee"].string()) {
        if (assignee->isEmpty())
            fields.remove(u"assignee");
        else
            fields.insert(u"assignee"_s, *assignee);
    }
    if (body[u"priority"].isNumber())
        fields.insert(u"priority"_s, body[u"priority"]);
}

// Holds references to the data and the request, so an instance must not outlive the request it
// answers.
class Plugin
{
public:
    Plugin(SimData &data, const HttpRequest &request)
        : m_data(data)
        , m_kanban(data.kanban)
        , m_request(request)
        , m_body(requestBody(request))
    { }

    // Takes the path after the plugin prefix. A known path with another method also falls through
    // to no answer, which leaves the request to the caller.
    std::optional<HttpResponse> answer(const QStringList &path)
    {
        const QByteArray &method = m_request.method;
        if (path == QStringList{u"boards"_s} && method == "GET")
            return boards();
        if (path == QStringList{u"workflow"_s} && method == "GET")
            return workflow();
        if (path == QStringList{u"board"_s} && method == "GET")
            return withBoard([&](SimKanbanBoard &board) { return snapshot(board); });
        if (path == QStringList{u"tasks"_s} && method == "POST")
            return write([&](SimKanbanBoard &board) { return create(board); });
        if (path.size() == 2 && path[0] == u"tasks" && method == "GET")
            return withTask(path[1], [&](SimKanbanBoard &, SimKanbanTask &task) { return detail(task); });
        if (path.size() == 2 && path[0] == u"tasks" && method == "PATCH")
            return write([&](SimKanbanBoard &board) { return change(board, path[1]); });
        if (path.size() == 3 && path[0] == u"tasks" && path[2] == u"comments" && method == "POST")
            return write([&](SimKanbanBoard &board) { return comment(board, path[1]); });
        return std::nullopt;
    }

private:
    template <typename Action> HttpResponse withBoard(Action action)
    {
        // A request without the "board" query looks up an empty slug; there is no fallback to the
        // current board.
        SimKanbanBoard *board = m_kanban.board(m_request.query.queryItemValue(u"board"_s, QUrl::FullyDecoded));
        if (!board)
            return refusal(404, u"board_not_found"_s);
        return action(*board);
    }

    template <typename Action> HttpResponse withTask(const QString &id, Action action)
    {
        return withBoard([&](SimKanbanBoard &board) {
            SimKanbanTask *task = board.task(id);
            return task ? action(board, *task) : refusal(404, u"task_not_found"_s);
        });
    }

    template <typename Action> HttpResponse write(Action action)
    {
        // The exchange clears the planted refusal as it reads it, so exactly one write is refused.
        // It comes before the board lookup, so even a write to an unknown board uses it up.
        if (const auto refused = std::exchange(m_kanban.nextWriteRefusal, std::nullopt))
            return refusal(refused->first, refused->second);
        return withBoard(action);
    }

    HttpResponse boards() const
    {
        JSONArray entries;
        for (const auto &board : std::as_const(m_kanban.boards))
            entries.append(board.entry);
        JSONObject directory{{u"boards"_s, entries}};
        if (m_kanban.current)
            directory.insert(u"current"_s, *m_kanban.current);
        return reply(200, directory);
    }

    HttpResponse workflow()
    {
        // The flag hides only this endpoint. Snapshots and move checks go on reading the stored
        // workflow.
        if (!m_kanban.hasWorkflow)
            return refusal(404, u"Not Found"_s);
        return reply(200, m_kanban.workflow);
    }

    // A column per lane of the workflow, its tasks in board order; a task whose status
    // has no lane (an archived one) is not shown.
    HttpResponse snapshot(const SimKanbanBoard &board) const
    {
        JSONArray columns;
        // Goes through the lanes rather than the tasks, so columns keep the workflow's order and
        // an empty lane still gets its column.
        for (const JSONValue &lane : m_kanban.workflow[u"columns"].array()) {
            const QString key = lane[u"key"].string().value_or(QString());
            JSONArray tasks;
            for (const auto &task : board.tasks) {
                if (task.status() == key)
                    tasks.append(task.toJson());
            }
            columns.append(JSONObject{{u"name"_s, key}, {u"tasks"_s, tasks}});
        }
        // Every bot is offered as an assignee, whether or not it has a task here.
        JSONArray assignees;
        for (const auto &profile : std::as_const(m_data.profiles))
            assignees.append(profile.name);
        return reply(200, JSONObject{{u"columns"_s, columns}, {u"assignees"_s, assignees}});
    }

    HttpResponse detail(const SimKanbanTask &task) const
    {
        return reply(200,
            JSONObject{{u"task"_s, task.toJson()}, {u"comments"_s, task.comments}, {u"runs"_s, task.runs},
                {u"events"_s, task.events}});
    }

    // A repeated idempotency key returns the task made earlier with 200 instead of 201 and changes
    // nothing. The title is checked first, so a retry without one is refused even if its key is
    // known.
    HttpResponse create(SimKanbanBoard &board)
    {
        if (isBlank(m_body[u"title"]))
            return refusal(400, u"title_required"_s);
        const QString key = m_body[u"idempotency_key"].string().value_or(QString());
        if (SimKanbanTask *earlier = key.isEmpty() ? nullptr : board.task(board.createdByKey.value(key)))
            return reply(200, JSONObject{{u"task"_s, earlier->toJson()}});
        QString id;
        // Seeded tasks may already use ids of this form. With t1 and t2 on the board and the
        // counter at 0, the loop passes both and yields t3. The counter is shared by the boards
        // and is not reset.
        do
            id = u"t"_s + QString::number(++m_kanban.lastTaskNumber);
        while (board.task(id));
        SimKanbanTask task;
        task.fields = JSONObject{{u"id"_s, id}, {u"status"_s, m_body[u"triage"].boolValue() ? u"triage"_s : u"todo"_s},
            {u"priority"_s, 0}, {u"created_at"_s, now()}, {u"revision"_s, 1}};
        // Runs after the defaults are set, so a priority in the body replaces the 0. The title it
        // copies is then overwritten by the trimmed one.
        applyDraft(task.fields, m_body);
        task.fields.insert(u"title"_s, m_body[u"title"].string()->trimmed());
        // Appended directly instead of through record, which would raise the revision to 2 for a
        // task that is only just made.
        task.events.append(JSONObject{{u"kind"_s, u"created"_s}, {u"created_at"_s, now()}});
        if (!key.isEmpty())
            board.createdByKey.insert(key, id);
        board.tasks.append(task);
        return reply(201, JSONObject{{u"task"_s, task.toJson()}});
    }

    // An edit of the draft members, a move (with "status"), or both at once.
    HttpResponse change(SimKanbanBoard &board, const QString &id)
    {
        SimKanbanTask *task = board.task(id);
        if (!task)
            return refusal(404, u"task_not_found"_s);
        // Only a title that is sent can be refused here; an edit may leave it out.
        if (m_body[u"title"].isString() && isBlank(m_body[u"title"]))
            return refusal(400, u"title_required"_s);
        const auto target = m_body[u"status"].string();
        if (target) {
            // Must come before the edit below: a request that both edits and moves has to fail as
            // a whole when the move is not allowed.
            if (auto refused = checkMove(task->status(), *target))
                return *refused;
        }
        // Mirrors the conditions in applyDraft. A new draft member has to be added in both places,
        // or an edit of it alone would be dropped.
        const bool edits = m_body[u"title"].isString() || m_body[u"body"].isString() || m_body[u"assignee"].isString()
            || m_body[u"priority"].isNumber();
        if (edits) {
            applyDraft(task->fields, m_body);
            task->record(u"edited"_s);
        }
        // Edit and move are recorded separately, so a request doing both takes revision 1 to 3. A
        // move to the current status records nothing.
        if (target && *target != task->status())
            move(*task, *target);
        return reply(200, JSONObject{{u"task"_s, task->toJson()}});
    }

    // Archiving is always allowed; any other move must be one of the workflow's hand moves.
    std::optional<HttpResponse> checkMove(const QString &from, const QString &to) const
    {
        // Archived has no lane in the standard workflow, so without this exit it would be refused
        // as unknown.
        if (to == from || to == u"archived")
            return std::nullopt;
        const JSONValue &workflow = m_kanban.workflow;
        bool known = false;
        for (const JSONValue &lane : workflow[u"columns"].array())
            known = known || lane[u"key"].string() == to;
        if (!known)
            return refusal(400, u"unknown_status"_s);
        if (!workflow[u"manual"][from].array().contains(JSONValue(to)))
            return refusal(409, u"transition_not_allowed"_s);
        return std::nullopt;
    }

    void move(SimKanbanTask &task, const QString &to)
    {
        // Read before the insert replaces it, as the event needs the old status.
        const QString from = task.status();
        task.fields.insert(u"status"_s, to);
        task.record(u"moved"_s, JSONObject{{u"from"_s, from}, {u"to"_s, to}});
        if (to == u"blocked") {
            JSONObject payload;
            if (const auto reason = m_body[u"block_reason"].string())
                payload.insert(u"reason"_s, *reason);
            // Blocking adds a second event after "moved", so it raises the revision twice. Without
            // a reason the payload stays empty.
            task.record(u"blocked"_s, payload);
        } else if (to == u"done") {
            // A finished task has no failure left to show.
            task.fields.remove(u"last_failure_error");
            // Pairs a body member with the field it is stored in: "summary" goes to
            // "latest_summary", "result" keeps its name. A member that is not sent leaves the
            // earlier value.
            for (const auto &[member, field] :
                {std::pair{u"summary"_s, u"latest_summary"_s}, std::pair{u"result"_s, u"result"_s}}) {
                if (const auto text = m_body[member].string())
                    task.fields.insert(field, *text);
            }
        }
    }

    HttpResponse comment(SimKanbanBoard &board, const QString &id)
    {
        SimKanbanTask *task = board.task(id);
        if (!task)
            return refusal(404, u"task_not_found"_s);
        if (isBlank(m_body[u"body"]))
            return refusal(400, u"comment_required"_s);
        // Takes the highest id in use plus one, so comments 1 and 4 are followed by 5. Ids that
        // are not numbers count as 0, and the first comment gets 1.
        qint64 number = 0;
        for (const JSONValue &earlier : std::as_const(task->comments))
            number = qMax(number, qint64(earlier[u"id"].number().value_or(0)));
        const JSONObject added{{u"id"_s, number + 1}, {u"author"_s, m_body[u"author"].string().value_or(QString())},
            {u"body"_s, *m_body[u"body"].string()}, {u"created_at"_s, now()}};
        task->comments.append(added);
        task->record(u"commented"_s);
        return reply(201, JSONObject{{u"comment"_s, added}});
    }

    SimData &m_data;
    SimKanbanData &m_kanban;
    const HttpRequest &m_request;
    const JSONValue m_body;
};

} // namespace

void SimKanban::install(SimServer &server)
{
    server.addRoute([&server](const HttpRequest &request, const QStringList &segments) -> std::optional<HttpResponse> {
        const QStringList prefix{u"api"_s, u"plugins"_s, u"kanban"_s};
        // Read on every request, so a test can remove the plugin while the server runs. A path
        // shorter than the prefix cannot match it.
        if (!server.data().kanban.installed || segments.mid(0, prefix.size()) != prefix)
            return std::nullopt;
        return Plugin(server.data(), request).answer(segments.mid(prefix.size()));
    });
}
