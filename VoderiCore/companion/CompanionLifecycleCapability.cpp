/*
 * Converts the restart capability to and from JSON; reading takes whatever protocol number comes,
 * and isSupported judges it afterwards.
 */
#include "CompanionLifecycleCapability.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

CompanionLifecycleCapability CompanionLifecycleCapability::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"lifecycle capability");
    return {requiredInteger(record, u"protocol")};
}

JSONValue CompanionLifecycleCapability::toJson() const
{
    return JSONObject{{u"protocol"_s, protocol}};
}
