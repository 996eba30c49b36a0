#pragma once

#include "shell/JobRow.h"
#include "support/ValueListModel.h"

// The rows of the jobs table. Roles: rowID (the job's id), name, botName, schedule, statusText
// ("Enabled" or "Paused").
class JobRowListModel : public ValueListModel<JobRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows belong to their jobs table.")

public:
    enum Role { RowIDRole = Qt::UserRole + 1, NameRole, BotNameRole, ScheduleRole, StatusTextRole };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const JobRow &row, int role) const override;
};
