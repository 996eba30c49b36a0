#pragma once

#include "model/AgentProfile.h"

#include <QList>
#include <QStringList>

// The bots a kanban task can be assigned to, as the board's views name them.
namespace KanbanAssignees {

// The name of the first profile with that id, else the id itself.
QString name(const QString &assignee, const QList<AgentProfile> &profiles);
// The ids the assignee filter offers: the profiles' ids and the board's assignees, each once, in
// code-point order.
QStringList filterChoices(const QList<AgentProfile> &profiles, const QStringList &assignees);
// The ids the task editor's bot picker offers after "Unassigned": the profiles' ids, the board's
// assignees and the draft's own assignee, each once and none empty, in code-point order.
QStringList pickerChoices(
    const QList<AgentProfile> &profiles, const QStringList &assignees, const QString &draftAssignee);

} // namespace KanbanAssignees
