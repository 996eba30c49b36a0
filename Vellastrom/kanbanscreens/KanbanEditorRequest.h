#pragma once

#include "api/kanban/KanbanTask.h"

#include <QQmlEngine>

#include <optional>

// Asks for the task editor: a new task on a board, or a change of one of its tasks.
struct KanbanEditorRequest
{
    Q_GADGET
    QML_VALUE_TYPE(kanbanEditorRequest)
    Q_PROPERTY(QString identity READ identity)
    Q_PROPERTY(QString board MEMBER board)
    Q_PROPERTY(bool isNew READ isNew)

public:
    QString board;
    // None for a new task.
    std::optional<KanbanTask> task;

    // The board id, a NUL character and the task id, or "new" for a new task.
    QString identity() const { return board + QChar(u'\0') + (task ? task->id : QStringLiteral("new")); }
    bool isNew() const { return !task; }

    friend bool operator==(const KanbanEditorRequest &, const KanbanEditorRequest &) = default;
};
