#pragma once

#include "api/kanban/KanbanTask.h"

#include <QQmlEngine>

// Asks to move a task of a board to another status, or to archive it ("archived").
struct KanbanMoveRequest
{
    Q_GADGET
    QML_VALUE_TYPE(kanbanMoveRequest)
    Q_PROPERTY(QString identity READ identity)
    Q_PROPERTY(QString board MEMBER board)
    Q_PROPERTY(QString taskID READ taskID)
    Q_PROPERTY(QString taskTitle READ taskTitle)
    Q_PROPERTY(QString status MEMBER status)

public:
    QString board;
    // As it was when the move was asked for.
    KanbanTask task;
    QString status;

    // The board id, NUL, the task id, NUL and the status.
    QString identity() const { return board + QChar(u'\0') + task.id + QChar(u'\0') + status; }
    QString taskID() const { return task.id; }
    QString taskTitle() const { return task.title; }

    friend bool operator==(const KanbanMoveRequest &, const KanbanMoveRequest &) = default;
};
