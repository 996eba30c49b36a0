/*
 * Reads, judges and writes the two numbers of the activity lease.
 */
#include "CompanionDesktopActivityCapability.h"

#include "RecordFields.h"

using namespace Qt::StringLiterals;

bool CompanionDesktopActivityCapability::isSupported() const
{
    // The lease must match exactly, so a longer one of 60 seconds is refused too.
    return protocol == 1 && leaseSeconds == 45;
}

CompanionDesktopActivityCapability CompanionDesktopActivityCapability::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"desktop activity capability");
    // Declared order matters: both members are integers.
    return {requiredInteger(record, u"protocol"), requiredInteger(record, u"lease_seconds")};
}

JSONValue CompanionDesktopActivityCapability::toJson() const
{
    return JSONObject{{u"protocol"_s, protocol}, {u"lease_seconds"_s, leaseSeconds}};
}
