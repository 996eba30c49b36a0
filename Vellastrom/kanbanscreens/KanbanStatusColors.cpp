/*
 * Passes a colour request from QML on to KanbanStatus, keeping no state.
 */
#include "kanbanscreens/KanbanStatusColors.h"

#include "kanbanscreens/KanbanStatus.h"

QColor KanbanStatusColors::color(const QString &status, bool dark, const QColor &secondary) const
{
    return KanbanStatus::color(status, dark, secondary);
}
