#pragma once

#include <QObject>
#include <QQmlEngine>

// What the Tasks screen lays over its board, the first that applies.
namespace KanbanStateRow {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    none,
    // The server has no kanban plugin.
    unavailable,
    // No board list yet, and no failure to show instead.
    loadingBoards,
    // The board list came, without a board to show.
    noBoards,
    // The board on screen is being read for the first time.
    loadingTasks,
    // The board's lanes show no task.
    noTasks,
};
Q_ENUM_NS(Value)

struct Inputs
{
    bool isUnavailable = false;
    bool hasDirectory = false;
    bool hasError = false;
    bool hasSelectedBoard = false;
    bool hasSnapshot = false;
    bool isRefreshing = false;
    // Some lane shows a task.
    bool showsTasks = false;
};

Value of(const Inputs &inputs);

} // namespace KanbanStateRow
