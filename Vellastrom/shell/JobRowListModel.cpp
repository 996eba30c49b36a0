/*
 * Maps each job row to the texts and id that QML reads by role name; the rows themselves are held
 * by the base model.
 */
#include "shell/JobRowListModel.h"

using namespace Qt::StringLiterals;

QHash<int, QByteArray> JobRowListModel::roleNames() const
{
    return {{RowIDRole, "rowID"_ba}, {NameRole, "name"_ba}, {BotNameRole, "botName"_ba}, {ScheduleRole, "schedule"_ba},
        {StatusTextRole, "statusText"_ba}};
}

QVariant JobRowListModel::roleData(const JobRow &row, int role) const
{
    switch (role) {
    case RowIDRole:
        return row.job.id();
    case NameRole:
        return row.job.name;
    case BotNameRole:
        return row.botName;
    case ScheduleRole:
        return row.job.schedule;
    case StatusTextRole:
        return row.job.enabled ? tr("Enabled") : tr("Paused");
    // An unknown role gives an invalid QVariant, Qt's convention for no data.
    default:
        return {};
    }
}
