/*
 * Turns assignee ids into names and gathers the ids offered for choice; the picker's list is the
 * filter's list with the draft's assignee added and empty ids removed.
 */
#include "kanbanscreens/KanbanAssignees.h"

#include "kanban/KanbanTextOrder.h"

QString KanbanAssignees::name(const QString &assignee, const QList<AgentProfile> &profiles)
{
    for (const AgentProfile &profile : profiles) {
        if (profile.id == assignee)
            return profile.name;
    }
    return assignee;
}

QStringList KanbanAssignees::filterChoices(const QList<AgentProfile> &profiles, const QStringList &assignees)
{
    QStringList ids;
    for (const AgentProfile &profile : profiles)
        ids.append(profile.id);
    // Profiles "a", "b" and assignees "b", "c" give "a", "b", "c".
    return distinctInCodePointOrder(ids + assignees);
}

QStringList KanbanAssignees::pickerChoices(
    const QList<AgentProfile> &profiles, const QStringList &assignees, const QString &draftAssignee)
{
    QStringList ids = filterChoices(profiles, assignees + QStringList{draftAssignee});
    // An unassigned draft contributes an empty id above.
    ids.removeAll(QString());
    return ids;
}
