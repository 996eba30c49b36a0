/*
 * Hands the parts of a card to QML: roleNames() gives each role the name a delegate uses, and
 * roleData() returns the value for it. The two lists must stay in step, so a new role needs an
 * entry in both.
 */
#include "kanbanscreens/KanbanCardListModel.h"

QHash<int, QByteArray> KanbanCardListModel::roleNames() const
{
    return {
        {TaskIDRole, "taskID"},
        {StatusRole, "status"},
        {TitleRole, "title"},
        {ShortTextRole, "shortText"},
        {FailureRole, "failure"},
        {AssigneeRole, "assignee"},
        {AssigneeNameRole, "assigneeName"},
        {IsWorkingRole, "isWorking"},
        {PriorityRole, "priority"},
        {CommentsRole, "comments"},
        {ProgressRole, "progress"},
    };
}

QVariant KanbanCardListModel::roleData(const KanbanCardContent &card, int role) const
{
    switch (role) {
    case TaskIDRole:
        return card.taskID;
    case StatusRole:
        return card.status;
    case TitleRole:
        return card.title;
    case ShortTextRole:
        return card.shortText;
    case FailureRole:
        return card.failure;
    case AssigneeRole:
        // A delegate gets a string in either case; no assignee reads as the empty text.
        return card.assignee.value_or(QString());
    case AssigneeNameRole:
        return card.assigneeName;
    case IsWorkingRole:
        return card.isWorking;
    case PriorityRole:
        return card.priority;
    case CommentsRole:
        return card.comments;
    case ProgressRole:
        return card.progress;
    default:
        // An invalid QVariant, which QML sees as undefined.
        return {};
    }
}
