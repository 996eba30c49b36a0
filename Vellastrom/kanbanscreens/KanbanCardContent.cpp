/*
 * Reduces a task to the texts its card shows. Free texts are cut to a bounded length, and a count
 * or priority that says nothing stays an empty text.
 */
#include "kanbanscreens/KanbanCardContent.h"

#include "kanban/KanbanText.h"
#include "kanbanscreens/KanbanAssignees.h"

#include <QLocale>

using namespace Qt::StringLiterals;

QString KanbanCardContent::bounded(const QString &text)
{
    return KanbanText::bounded(text, longestText);
}

KanbanCardContent KanbanCardContent::of(const KanbanTask &task, const QList<AgentProfile> &profiles)
{
    KanbanCardContent content;
    content.taskID = task.id;
    content.status = task.status;
    content.title = bounded(task.title);
    content.shortText = bounded(task.summary.isEmpty() ? task.body : task.summary);
    content.failure = bounded(task.failure.value_or(QString()));
    content.assignee = task.assignee;
    // Without an assignee the name stays empty and isWorking false, even for a running task.
    if (task.assignee) {
        content.assigneeName = bounded(KanbanAssignees::name(*task.assignee, profiles));
        content.isWorking = task.status == u"running";
    }
    const QLocale locale;
    if (task.priority != 0)
        content.priority = locale.toString(task.priority);
    if (task.commentCount > 0)
        content.comments = locale.toString(task.commentCount);
    // Both counts must be known and the total positive: 2 of 5 gives "2/5", 0 of 0 gives nothing.
    if (task.completedChildren && task.totalChildren && *task.totalChildren > 0)
        content.progress = QString::number(*task.completedChildren) + u'/' + QString::number(*task.totalChildren);
    return content;
}
