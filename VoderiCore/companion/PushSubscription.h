#pragma once

#include "model/JSONValue.h"

#include <QHashFunctions>

// One chat that the device wants pushes for. Checks nothing; any texts are accepted.
struct PushSubscription
{
    QString profileID;
    QString sessionID;

    // Wire record: "profile_id" and "session_id", both required texts. Throws JsonError.
    static PushSubscription fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const PushSubscription &, const PushSubscription &) = default;
};

inline size_t qHash(const PushSubscription &subscription, size_t seed = 0)
{
    return qHashMulti(seed, subscription.profileID, subscription.sessionID);
}
