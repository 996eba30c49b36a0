/*
 * Reads and writes the relay's grant record as JSON, with the grant id as UUID text and the host
 * key as base64.
 */
#include "ManagedRelayGrant.h"

#include "RecordFields.h"

#include "text/UuidText.h"

ManagedRelayGrant ManagedRelayGrant::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"relay grant");
    // The values fill the struct in declaration order, so moving a member in the header needs the
    // same move here.
    return {requiredUuid(record, u"grant_id"), requiredBytes(record, u"host_key"),
        record.requiredString(u"recipient_key_id"), requiredInteger(record, u"expires_at")};
}

JSONValue ManagedRelayGrant::toJson() const
{
    return JSONObject{{QStringLiteral("grant_id"), uuidText(grantID)},
        {QStringLiteral("host_key"), base64String(hostKey)}, {QStringLiteral("recipient_key_id"), recipientKeyID},
        {QStringLiteral("expires_at"), expiresAt}};
}
