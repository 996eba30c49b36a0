/*
 * Reads and writes a chat subscription as a JSON object of two texts.
 */
#include "PushSubscription.h"

#include "model/StoredRecord.h"

PushSubscription PushSubscription::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push subscription");
    // Both fields are texts, so only this order keeps profile and session apart.
    return {record.requiredString(u"profile_id"), record.requiredString(u"session_id")};
}

JSONValue PushSubscription::toJson() const
{
    return JSONObject{{QStringLiteral("profile_id"), profileID}, {QStringLiteral("session_id"), sessionID}};
}
