#pragma once

#include "KanbanColumn.h"

#include <QStringList>

// One read of a board: its columns of tasks and the assignees it knows.
struct KanbanSnapshot
{
    // In the server's order, tasks grouped and ordered as the server sent them; no two columns
    // share an id and no task id occurs twice in the whole snapshot.
    QList<KanbanColumn> columns;
    // The string elements of "assignees" in the server's order, neither sorted nor de-duplicated.
    QStringList assignees;

    // Needs an array "columns" of objects, each with a non-empty string "name" and an array
    // "tasks" of readable tasks. A task's status is not compared with its column. Throws
    // VoderiError invalidResponse.
    static KanbanSnapshot fromJson(const JSONValue &json);

    friend bool operator==(const KanbanSnapshot &, const KanbanSnapshot &) = default;
};
