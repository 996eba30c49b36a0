#pragma once

#include "support/ValueListModel.h"

class KanbanCardListModel;

// One lane of the board: a column's status, its label and how many cards it shows.
struct KanbanLane
{
    QString id;
    QString label;
    // The number of cards, in the user's locale.
    QString count;
    // Owned by the board's screen; each lane keeps its list while the lanes stay.
    KanbanCardListModel *cards = nullptr;

    friend bool operator==(const KanbanLane &, const KanbanLane &) = default;
};

// The lanes of the board, in the columns' order. Roles: laneID, label, count, cards.
class KanbanLaneListModel : public ValueListModel<KanbanLane>
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        LaneIDRole = Qt::UserRole + 1,
        LabelRole,
        CountRole,
        CardsRole,
    };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const KanbanLane &lane, int role) const override;
};
