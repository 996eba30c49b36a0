#pragma once

#include "api/kanban/KanbanTask.h"

#include <QQmlEngine>

// Asks for the detail of a task of a board.
struct KanbanTaskSelection
{
    Q_GADGET
    QML_VALUE_TYPE(kanbanTaskSelection)
    Q_PROPERTY(QString identity READ identity)
    Q_PROPERTY(QString board MEMBER board)
    Q_PROPERTY(QString taskID READ taskID)
    Q_PROPERTY(QString taskTitle READ taskTitle)

public:
    QString board;
    KanbanTask task;

    // The board id, a NUL character and the task id.
    QString identity() const { return board + QChar(u'\0') + task.id; }
    QString taskID() const { return task.id; }
    QString taskTitle() const { return task.title; }

    friend bool operator==(const KanbanTaskSelection &, const KanbanTaskSelection &) = default;
};
