#pragma once

#include "model/JSONValue.h"

// The companion's answer whether the dashboard can be restarted now, and which instance runs.
struct DashboardRestartPlan
{
    qint64 protocol = 0;
    // Not interpreted.
    std::optional<QString> reason;
    // The running dashboard instance, 64 characters; a restart names it.
    std::optional<QString> instanceID;
    bool restartAvailable = false;

    // Protocol 1, and when a restart is available an instance id of exactly 64 characters.
    bool isAcceptable() const;

    // "protocol" (integer) and "restart_available" (boolean) required; "instance_id" and
    // "reason" (text) optional. Throws JsonError.
    static DashboardRestartPlan fromJson(const JSONValue &json);

    friend bool operator==(const DashboardRestartPlan &, const DashboardRestartPlan &) = default;
};
