/*
 * Reads a board reply in one pass, column by column, handing each task to KanbanTask::fromJson.
 * One unreadable column or task fails the whole snapshot, so callers do not get a partial board.
 */
#include "KanbanSnapshot.h"

#include "KanbanFields.h"

#include <QSet>

KanbanSnapshot KanbanSnapshot::fromJson(const JSONValue &json)
{
    const JSONValue &columns = json[u"columns"];
    if (!columns.isArray())
        KanbanFields::fail();
    KanbanSnapshot snapshot;
    QSet<QString> columnIDs;
    QSet<QString> taskIDs;
    for (const JSONValue &element : columns.array()) {
        const auto name = KanbanFields::nonEmptyText(element[u"name"]);
        const JSONValue &tasks = element[u"tasks"];
        if (!name || !tasks.isArray() || columnIDs.contains(*name))
            KanbanFields::fail();
        columnIDs.insert(*name);
        KanbanColumn column{*name, {}};
        for (const JSONValue &entry : tasks.array()) {
            KanbanTask task = KanbanTask::fromJson(entry);
            if (taskIDs.contains(task.id))
                KanbanFields::fail();
            taskIDs.insert(task.id);
            column.tasks.append(std::move(task));
        }
        snapshot.columns.append(std::move(column));
    }
    // Assignees are read leniently: an element that is not a string is skipped.
    for (const JSONValue &assignee : json[u"assignees"].array()) {
        if (const auto text = assignee.string())
            snapshot.assignees.append(*text);
    }
    return snapshot;
}
