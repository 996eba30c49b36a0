#pragma once

#include <QObject>
#include <QQmlEngine>

// What the Tasks screen lays over its board, the first that applies.
namespace KanbanStateRow {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    None,
    // The server has no kanban plugin.
    Unavailable,
    // No board list yet, and no failure to show instead.
    LoadingBoards,
    // The board list came, without a board to show.
    NoBoards,
    // The board on screen is being read for the first time.
    LoadingTasks,
    // The board's lanes show no task.
    NoTasks,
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
