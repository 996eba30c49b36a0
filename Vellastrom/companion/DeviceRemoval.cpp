/*
 * Converts a pending device removal to and from its JSON record. Reading checks each required
 * member and throws on the first group that does not fit, so no half-filled record is returned;
 * only the queue time may be absent. Writing produces the same member names, so a written record
 * can be read back.
 */
#include "companion/DeviceRemoval.h"

#include "errors/JsonError.h"
#include "model/JSONDates.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// A missing member, one that is not text and one that is not a UUID all end in the same error,
// which names the member.
QUuid removalUuid(const JSONValue &json, QStringView member)
{
    const auto text = json[member].string();
    const auto id = text ? parseUuidText(*text) : std::nullopt;
    if (!id)
        throw JsonError(u"device removal: "_s + member.toString() + u" is not a UUID"_s);
    return *id;
}

} // namespace

DeviceRemoval DeviceRemoval::fromJson(const JSONValue &json)
{
    DeviceRemoval removal;
    removal.id = removalUuid(json, u"id");
    removal.deviceID = removalUuid(json, u"device_id");
    const auto url = json[u"server_url"].string();
    if (!url || !json[u"remove_device"].isBool() || !json[u"grant_ids"].isArray())
        throw JsonError(u"device removal: server_url, remove_device and grant_ids are required"_s);
    removal.serverURL = *url;
    removal.removeDevice = json[u"remove_device"].boolValue();
    for (const JSONValue &grant : json[u"grant_ids"].array()) {
        if (!grant.isString())
            throw JsonError(u"device removal: grant_ids holds texts"_s);
        removal.grantIDs.append(*grant.string());
    }
    removal.queuedAt = dateFromJson(json[u"queued_at"]).value_or(QDateTime());
    return removal;
}

JSONValue DeviceRemoval::toJson() const
{
    JSONArray grants;
    for (const QString &grant : grantIDs)
        grants.append(grant);
    JSONObject record{{u"id"_s, uuidText(id)}, {u"server_url"_s, serverURL}, {u"device_id"_s, uuidText(deviceID)},
        {u"remove_device"_s, removeDevice}, {u"grant_ids"_s, grants}};
    // An unknown time is left out, not written as an empty text.
    if (queuedAt.isValid())
        record.insert(u"queued_at"_s, queuedAt.toUTC().toString(Qt::ISODateWithMs));
    return record;
}
