#pragma once

#include "KanbanTask.h"

#include <QList>

// One column of a board as read: a status id and the tasks the server filed under it.
struct KanbanColumn
{
    // The column's name, which is a status id.
    QString id;
    // The application files tasks into columns, so the list is changeable.
    QList<KanbanTask> tasks;

    friend bool operator==(const KanbanColumn &, const KanbanColumn &) = default;
};
