#pragma once

#include "api/kanban/KanbanTaskDraft.h"

#include <QUuid>

#include <optional>

// The idempotency key of a task creation: the same key for every submission of the draft that was
// submitted last, so that the server can tell a repeated create; a new key once a draft differs.
class KanbanCreationKey
{
public:
    KanbanCreationKey();

    // The key to send with this submission of the draft, which becomes the last submitted one.
    QUuid submit(const KanbanTaskDraft &draft);
    const QUuid &current() const { return m_key; }

private:
    QUuid m_key;
    std::optional<KanbanTaskDraft> m_submitted;
};
