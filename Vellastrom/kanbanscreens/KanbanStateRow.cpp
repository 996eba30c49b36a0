#include "kanbanscreens/KanbanStateRow.h"

KanbanStateRow::Value KanbanStateRow::of(const Inputs &inputs)
{
    if (inputs.isUnavailable)
        return unavailable;
    if (!inputs.hasDirectory && !inputs.hasError)
        return loadingBoards;
    if (inputs.hasDirectory && !inputs.hasSelectedBoard)
        return noBoards;
    if (!inputs.hasSnapshot && inputs.isRefreshing)
        return loadingTasks;
    if (inputs.hasSnapshot && !inputs.showsTasks)
        return noTasks;
    return none;
}
