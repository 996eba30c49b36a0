/*
 * Converts a bot's icon and its revision to and from JSON, leaving the nested appearance object to
 * BotAppearance in both directions.
 */
#include "RemoteAvatar.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

RemoteAvatar RemoteAvatar::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"avatar");
    return {requiredInteger(record, u"revision"), BotAppearance::fromJson(record.required(u"appearance"))};
}

JSONValue RemoteAvatar::toJson() const
{
    return JSONObject{{u"revision"_s, revision}, {u"appearance"_s, appearance.toJson()}};
}
