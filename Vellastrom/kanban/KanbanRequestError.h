#pragma once

#include "api/kanban/KanbanTaskDraft.h"
#include "errors/Error.h"

// A task change refused before anything is sent, because a request could not carry its
// arguments; its message says which one is wrong.
class KanbanRequestError : public Error
{
public:
    using Error::Error;

    // Each throws KanbanRequestError when the argument is unusable.
    static void checkBoard(const QString &board);
    static void checkDraft(const KanbanTaskDraft &draft);
    // A status a task can be moved to by hand, or "archived".
    static void checkStatus(const QString &status);
    static void checkComment(const QString &body);
};
