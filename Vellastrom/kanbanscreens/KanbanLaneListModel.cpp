/*
 * Gives views the fields of a lane by role name; the cards role hands over a pointer to the lane's
 * own card list, so that one list can be nested in the other.
 */
#include "kanbanscreens/KanbanLaneListModel.h"

#include "kanbanscreens/KanbanCardListModel.h"

QHash<int, QByteArray> KanbanLaneListModel::roleNames() const
{
    return {{LaneIDRole, "laneID"}, {LabelRole, "label"}, {CountRole, "count"}, {CardsRole, "cards"}};
}

QVariant KanbanLaneListModel::roleData(const KanbanLane &lane, int role) const
{
    switch (role) {
    case LaneIDRole:
        return lane.id;
    case LabelRole:
        return lane.label;
    case CountRole:
        return lane.count;
    case CardsRole:
        return QVariant::fromValue(lane.cards);
    default:
        return {};
    }
}
