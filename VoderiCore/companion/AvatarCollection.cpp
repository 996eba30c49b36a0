/*
 * Converts the avatar list to and from a record of a protocol number and a map; the number is
 * carried along, not compared with anything.
 */
#include "AvatarCollection.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

AvatarCollection AvatarCollection::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"avatar collection");
    return {requiredInteger(record, u"protocol"), requiredRecordMap<RemoteAvatar>(record, u"avatars")};
}

JSONValue AvatarCollection::toJson() const
{
    return JSONObject{{u"protocol"_s, protocol}, {u"avatars"_s, recordMapJson(avatars)}};
}
