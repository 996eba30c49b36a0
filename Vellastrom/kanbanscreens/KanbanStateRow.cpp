/*
 * Picks the one state to lay over the board by testing the inputs in a fixed order, so that an
 * earlier match hides the later ones.
 */
#include "kanbanscreens/KanbanStateRow.h"

KanbanStateRow::Value KanbanStateRow::of(const Inputs &inputs)
{
    if (inputs.isUnavailable)
        return Unavailable;
    if (!inputs.hasDirectory && !inputs.hasError)
        return LoadingBoards;
    if (inputs.hasDirectory && !inputs.hasSelectedBoard)
        return NoBoards;
    if (!inputs.hasSnapshot && inputs.isRefreshing)
        return LoadingTasks;
    if (inputs.hasSnapshot && !inputs.showsTasks)
        return NoTasks;
    return None;
}
