/*
 * Holds the kanban boards and tasks and loads them from a seed. A task's listed members stay a
 * free-form JSON object, while its comments, runs and events are kept apart so that lists stay
 * short. Changes go through record, which keeps revision and history in step. Lookups return
 * pointers into the lists, valid only until the list changes.
 */
#include "SimKanbanData.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

QString SimKanbanTask::id() const
{
    return fields[u"id"].string().value_or(QString());
}

QString SimKanbanTask::status() const
{
    return fields[u"status"].string().value_or(QString());
}

JSONValue SimKanbanTask::toJson() const
{
    // Works on a copy, so the computed count never enters the stored fields; it replaces a seeded
    // "comment_count".
    JSONObject listed = fields;
    listed.insert(u"comment_count"_s, qint64(comments.size()));
    return listed;
}

void SimKanbanTask::record(const QString &kind, JSONObject payload)
{
    // A missing or non-numeric revision counts as 1, so the first change makes it 2.
    fields.insert(u"revision"_s, fields[u"revision"].number().value_or(1) + 1);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    events.append(JSONObject{{u"kind"_s, kind}, {u"payload"_s, payload}, {u"created_at"_s, now}});
}

SimKanbanTask *SimKanbanBoard::task(const QString &id)
{
    for (auto &task : tasks) {
        if (task.id() == id)
            return &task;
    }
    return nullptr;
}

// "manual" maps a status to the statuses a user may move it to. None of them names scheduled,
// running or review, so no hand move leads there. "archived" has an entry but no column, which
// lets archived tasks return.
JSONValue SimKanbanData::standardWorkflow()
{
    // The plugin's stock lanes and the moves it allows by hand.
    return JSONValue::parse(R"({"columns": [
        {"key": "triage", "label": "Triage", "drag_target": true},
        {"key": "todo", "label": "To do", "drag_target": true},
        {"key": "scheduled", "label": "Scheduled"},
        {"key": "ready", "label": "Ready", "drag_target": true},
        {"key": "running", "label": "Running"},
        {"key": "blocked", "label": "Blocked", "drag_target": true},
        {"key": "review", "label": "Review"},
        {"key": "done", "label": "Done", "drag_target": true}],
      "manual": {"triage": ["todo", "ready"], "todo": ["triage", "ready"],
        "scheduled": ["triage", "todo", "ready"], "ready": ["triage", "todo", "blocked", "done"],
        "running": ["triage", "todo", "ready", "blocked", "done"], "blocked": ["triage", "todo", "ready", "done"],
        "review": ["triage", "todo", "ready", "done"], "done": ["triage", "todo", "ready"],
        "archived": ["triage", "todo", "ready"]}})");
}

SimKanbanData SimKanbanData::fromSeed(const JSONValue &kanban)
{
    SimKanbanData data;
    data.current = kanban[u"current"].string();
    // Anything but an object leaves the standard workflow in place.
    if (kanban[u"workflow"].isObject())
        data.workflow = kanban[u"workflow"];
    for (const JSONValue &entry : kanban[u"boards"].array()) {
        SimKanbanBoard board;
        board.slug = entry[u"slug"].string().value_or(QString());
        board.entry = entry.object();
        // The directory lists boards without their tasks, which are kept separately below.
        board.entry.remove(u"tasks");
        for (const JSONValue &seeded : entry[u"tasks"].array()) {
            SimKanbanTask task;
            task.fields = seeded.object();
            task.comments = seeded[u"comments"].array();
            task.runs = seeded[u"runs"].array();
            task.events = seeded[u"events"].array();
            // Already copied into their own arrays; left here, they would appear in every listing
            // and go stale.
            for (const auto key : {u"comments", u"runs", u"events"})
                task.fields.remove(key);
            if (!task.fields.contains(u"revision"))
                task.fields.insert(u"revision"_s, 1);
            board.tasks.append(task);
        }
        data.boards.append(board);
    }
    return data;
}

SimKanbanBoard *SimKanbanData::board(const QString &slug)
{
    for (auto &board : boards) {
        if (board.slug == slug)
            return &board;
    }
    return nullptr;
}
