#pragma once

#include "model/JSONValue.h"

// The companion can restart the dashboard.
struct CompanionLifecycleCapability
{
    qint64 protocol = 0;

    // Protocol 1.
    bool isSupported() const { return protocol == 1; }

    // "protocol" (integer), required. Throws JsonError.
    static CompanionLifecycleCapability fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const CompanionLifecycleCapability &, const CompanionLifecycleCapability &) = default;
};
