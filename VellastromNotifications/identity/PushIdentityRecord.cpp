/*
 * Maps a push identity record to JSON and back; the nested identity converts itself, and both
 * directions must keep the same three keys or stored records no longer read.
 */
#include "identity/PushIdentityRecord.h"

#include "companion/RecordFields.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

PushIdentityRecord PushIdentityRecord::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push identity record");
    return {requiredUuid(record, u"connectionID"), record.requiredString(u"accountID"),
        PushDecryptionIdentity::fromJson(record.required(u"identity"))};
}

JSONValue PushIdentityRecord::toJson() const
{
    return JSONObject{
        {u"connectionID"_s, uuidText(connectionID)}, {u"accountID"_s, accountID}, {u"identity"_s, identity.toJson()}};
}
