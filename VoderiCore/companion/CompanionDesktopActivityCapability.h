#pragma once

#include "model/JSONValue.h"

// The companion holds a desktop-activity lease: while reports arrive it pauses phone pushes.
struct CompanionDesktopActivityCapability
{
    qint64 protocol = 0;
    // How long one report of activity counts.
    qint64 leaseSeconds = 0;

    // Protocol 1 with a 45-second lease.
    bool isSupported() const;

    // "protocol" and "lease_seconds" (integers), both required. Throws JsonError.
    static CompanionDesktopActivityCapability fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const CompanionDesktopActivityCapability &, const CompanionDesktopActivityCapability &)
        = default;
};
