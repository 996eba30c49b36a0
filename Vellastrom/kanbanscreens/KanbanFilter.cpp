/*
 * Narrows the columns to the tasks that match both the assignee and the search text, comparing
 * texts in composed Unicode form.
 */
#include "kanbanscreens/KanbanFilter.h"

namespace {

bool contains(const QString &text, const QString &search)
{
    // An "e" followed by a combining acute accent thus matches a typed "é". The search must come
    // composed already, as passes() does once for both texts.
    return text.normalized(QString::NormalizationForm_C).contains(search, Qt::CaseInsensitive);
}

} // namespace

bool KanbanFilter::passes(const KanbanTask &task) const
{
    if (assignee && task.assignee.value_or(QString()) != *assignee)
        return false;
    if (search.isEmpty())
        return true;
    const QString composed = search.normalized(QString::NormalizationForm_C);
    return contains(task.title, composed) || contains(task.body, composed);
}

QList<KanbanColumn> KanbanFilter::apply(const QList<KanbanColumn> &columns) const
{
    // Without a filter the list is returned as it is, with no task tested.
    if (!isActive())
        return columns;
    QList<KanbanColumn> filtered;
    filtered.reserve(columns.size());
    for (const KanbanColumn &column : columns) {
        KanbanColumn kept{column.id, {}};
        for (const KanbanTask &task : column.tasks) {
            if (passes(task))
                kept.tasks.append(task);
        }
        filtered.append(std::move(kept));
    }
    return filtered;
}
