/*
 * Decides whether a dropped card may enter a lane: its token must match the lane, its task must be
 * among the shown columns, and the workflow must offer the lane as a target.
 */
#include "kanbanscreens/KanbanDropLane.h"

#include <algorithm>

std::optional<KanbanTask> KanbanDropLane::taskToMove(
    const QList<KanbanDragToken> &tokens, const QList<KanbanColumn> &shown, const KanbanWorkflow &workflow) const
{
    if (tokens.isEmpty())
        return std::nullopt;
    const KanbanDragToken &token = tokens.first();
    if (token.connection != connectionID || token.board != boardID)
        return std::nullopt;
    for (const KanbanColumn &column : shown) {
        for (const KanbanTask &task : column.tasks) {
            if (task.id != token.task)
                continue;
            const QList<KanbanWorkflow::Column> targets = workflow.targets(task.status);
            const bool allowed = std::any_of(targets.cbegin(), targets.cend(),
                [&](const KanbanWorkflow::Column &target) { return target.id == id; });
            // The search ends at the first task with the id, so the workflow's refusal is final.
            return allowed ? std::optional<KanbanTask>(task) : std::nullopt;
        }
    }
    return std::nullopt;
}
