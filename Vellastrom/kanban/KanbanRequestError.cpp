/*
 * Checks the arguments of a task change, throwing an error with a readable message at the first
 * unusable one.
 */
#include "kanban/KanbanRequestError.h"

#include <QSet>

using namespace Qt::StringLiterals;

void KanbanRequestError::checkBoard(const QString &board)
{
    if (board.isEmpty())
        throw KanbanRequestError(u"Choose a board first."_s);
}

void KanbanRequestError::checkDraft(const KanbanTaskDraft &draft)
{
    if (!draft.isValid())
        throw KanbanRequestError(u"A task needs a title."_s);
}

void KanbanRequestError::checkStatus(const QString &status)
{
    // Matching is exact, so "Done" is refused although "done" is accepted.
    static const QSet<QString> statuses{u"triage"_s, u"todo"_s, u"ready"_s, u"blocked"_s, u"done"_s, u"archived"_s};
    if (!statuses.contains(status))
        throw KanbanRequestError(u"A task can’t be moved to “%1”."_s.arg(status));
}

void KanbanRequestError::checkComment(const QString &body)
{
    // Spaces and line breaks alone count as empty; the body itself is not changed.
    if (body.trimmed().isEmpty())
        throw KanbanRequestError(u"A comment needs some text."_s);
}
