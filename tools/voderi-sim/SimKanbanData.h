#pragma once

#include "model/JSONValue.h"

#include <QHash>

#include <optional>
#include <utility>

// One task of the simulated kanban plugin: its members as the plugin lists them (a seed may put
// anything there) and its history.
struct SimKanbanTask
{
    JSONObject fields;
    JSONArray comments;
    JSONArray runs;
    JSONArray events;

    QString id() const;
    QString status() const;
    // The task as listed: its fields with "comment_count".
    JSONValue toJson() const;
    // A change: the revision goes up and the event is kept with a time.
    void record(const QString &kind, JSONObject payload = {});
};

// One board and its tasks.
struct SimKanbanBoard
{
    QString slug;
    // The board's entry in the directory ("slug", "name", "display_name" as seeded).
    JSONObject entry;
    QList<SimKanbanTask> tasks;
    // A creation's idempotency key and the id of the task it made.
    QHash<QString, QString> createdByKey;

    SimKanbanTask *task(const QString &id);
};

// Everything the kanban plugin serves, loadable from the seed's "kanban" member:
// {"current": "…", "workflow": {"columns": […], "manual": {…}}, "boards": [{"slug", "name",
//  "display_name", "tasks": [{"id", "title", "status", …, "comments": […], "runs": […],
//  "events": […]}]}]}
// One workflow serves every board, as on a Voderi server.
struct SimKanbanData
{
    // Without the plugin every kanban path is unknown (404).
    bool installed = true;
    // An older plugin without the workflow endpoint (404).
    bool hasWorkflow = true;
    std::optional<QString> current;
    QList<SimKanbanBoard> boards;
    // The plugin's workflow: the standard one unless the seed names another.
    JSONValue workflow = standardWorkflow();
    // The next write (creation, edit, move or comment) gets this status and {"detail": …} and
    // changes nothing.
    std::optional<std::pair<int, QString>> nextWriteRefusal;
    qint64 lastTaskNumber = 0;

    static JSONValue standardWorkflow();
    static SimKanbanData fromSeed(const JSONValue &kanban);

    SimKanbanBoard *board(const QString &slug);
};
