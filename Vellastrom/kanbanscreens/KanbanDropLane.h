#pragma once

#include "api/kanban/KanbanColumn.h"
#include "api/kanban/KanbanWorkflow.h"
#include "kanbanscreens/KanbanDragToken.h"

#include <QList>

#include <optional>

// A lane of a board and what it takes when cards are dropped on it.
struct KanbanDropLane
{
    // The status the lane holds.
    QString id;
    QUuid connectionID;
    QString boardID;

    // Only the first token counts. It must come from the lane's connection and board and name a
    // task among the columns the board shows, and the workflow must let that task move from its
    // status to the lane's. Returns the task to move, or none to refuse the drop.
    std::optional<KanbanTask> taskToMove(
        const QList<KanbanDragToken> &tokens, const QList<KanbanColumn> &shown, const KanbanWorkflow &workflow) const;
};
