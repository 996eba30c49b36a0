#pragma once

#include "kanbanscreens/KanbanCardContent.h"
#include "support/ValueListModel.h"

// The cards of one lane, in the column's order. Roles: taskID, status, title, shortText, failure,
// assignee (empty when unassigned), assigneeName, isWorking, priority, comments, progress.
class KanbanCardListModel : public ValueListModel<KanbanCardContent>
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        TaskIDRole = Qt::UserRole + 1,
        StatusRole,
        TitleRole,
        ShortTextRole,
        FailureRole,
        AssigneeRole,
        AssigneeNameRole,
        IsWorkingRole,
        PriorityRole,
        CommentsRole,
        ProgressRole,
    };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const KanbanCardContent &card, int role) const override;
};
