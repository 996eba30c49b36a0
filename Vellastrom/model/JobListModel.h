#pragma once

#include "model/VoderiJob.h"
#include "support/ValueListModel.h"

// A server's scheduled jobs. Roles: jobID, profileID, name, prompt, schedule, enabled, state,
// nextRun and lastRun (invalid dates when unknown), lastError (empty when none).
class JobListModel : public ValueListModel<VoderiJob>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Job lists belong to their server workspace.")

public:
    enum Role {
        JobIDRole = Qt::UserRole + 1,
        ProfileIDRole,
        NameRole,
        PromptRole,
        ScheduleRole,
        EnabledRole,
        StateRole,
        NextRunRole,
        LastRunRole,
        LastErrorRole
    };

    using ValueListModel::ValueListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const VoderiJob &job, int role) const override;
};
