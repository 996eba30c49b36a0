#include "kanbanscreens/KanbanCreationKey.h"

KanbanCreationKey::KanbanCreationKey()
    : m_key(QUuid::createUuid())
{ }

QUuid KanbanCreationKey::submit(const KanbanTaskDraft &draft)
{
    // Compared with the last submission only, exactly: going back to an earlier draft is a new one.
    if (m_submitted && *m_submitted != draft)
        m_key = QUuid::createUuid();
    m_submitted = draft;
    return m_key;
}
