#pragma once

#include "api/kanban/KanbanColumn.h"

#include <optional>

// How the Tasks screen narrows the board: by assignee and by a search text. Every column stays,
// emptied of the tasks that fail, so the lanes keep their places.
struct KanbanFilter
{
    // Untrimmed: a search of spaces is a search.
    QString search;
    // None: every task; the empty text: unassigned tasks; else tasks of that assignee.
    std::optional<QString> assignee;

    bool isActive() const { return !search.isEmpty() || assignee.has_value(); }
    // The assignee matches exactly (none counting as the empty text), and the search text, when
    // there is one, is in the title or else the body, ignoring case.
    bool passes(const KanbanTask &task) const;
    QList<KanbanColumn> apply(const QList<KanbanColumn> &columns) const;
};
