/*
 * Reads, judges and writes the channel record. The new-chat target is not judged here:
 * CompanionCapabilities::isCurrent demands it.
 */
#include "CompanionChannelCapability.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

bool CompanionChannelCapability::isSupported() const
{
    return platform == u"vellastrom" && defaultTarget == u"bot" && delivery == u"bot_chat";
}

CompanionChannelCapability CompanionChannelCapability::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"channel capability");
    // The values fill the members in their declared order; all are text, so a swap would compile
    // unnoticed.
    return {record.requiredString(u"platform"), record.requiredString(u"default_target"),
        record.requiredString(u"delivery"), optionalText(record, u"new_chat_target")};
}

JSONValue CompanionChannelCapability::toJson() const
{
    JSONObject object{{u"platform"_s, platform}, {u"delivery"_s, delivery}, {u"default_target"_s, defaultTarget}};
    if (newChatTarget)
        object.insert(u"new_chat_target"_s, *newChatTarget);
    return object;
}
