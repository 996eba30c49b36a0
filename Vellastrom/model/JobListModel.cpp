/*
 * Maps each role of the job list to its QML name and to a VoderiJob field. Optional fields are
 * unwrapped on the way, so delegates get a value of the same type whether or not it is set.
 */
#include "model/JobListModel.h"

using namespace Qt::StringLiterals;

QHash<int, QByteArray> JobListModel::roleNames() const
{
    return {{JobIDRole, "jobID"_ba}, {ProfileIDRole, "profileID"_ba}, {NameRole, "name"_ba}, {PromptRole, "prompt"_ba},
        {ScheduleRole, "schedule"_ba}, {EnabledRole, "enabled"_ba}, {StateRole, "state"_ba},
        {NextRunRole, "nextRun"_ba}, {LastRunRole, "lastRun"_ba}, {LastErrorRole, "lastError"_ba}};
}

QVariant JobListModel::roleData(const VoderiJob &job, int role) const
{
    switch (role) {
    case JobIDRole:
        return job.jobID;
    case ProfileIDRole:
        return job.profileID;
    case NameRole:
        return job.name;
    case PromptRole:
        return job.prompt;
    case ScheduleRole:
        return job.schedule;
    case EnabledRole:
        return job.enabled;
    case StateRole:
        return job.state;
    case NextRunRole:
        // An unset time becomes a null QDateTime, still a date to QML, unlike the invalid QVariant
        // an unknown role gives.
        return job.nextRun.value_or(QDateTime());
    case LastRunRole:
        return job.lastRun.value_or(QDateTime());
    case LastErrorRole:
        return job.lastError.value_or(QString());
    default:
        return {};
    }
}
