/*
 * Reads, writes and checks the statement of where a push belongs, and supplies the text to show
 * when there is no preview. Reading accepts any values of the right types, so isValid must pass
 * before the fields are relied on.
 */
#include "PushDestination.h"

#include "ProtocolText.h"
#include "RecordFields.h"

#include "text/UuidText.h"

namespace {

constexpr qsizetype maximumIdBytes = 180;
constexpr qsizetype eventIDDigits = 64;

// The limit counts UTF-8 bytes: 60 characters of three bytes make 180 and pass, 61 make 183 and
// fail. Line breaks are refused too.
bool isUsableId(QStringView id)
{
    return !id.isEmpty() && utf8Length(id) <= maximumIdBytes && !containsControlCharacters(id, false);
}

} // namespace

PushDestination PushDestination::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push destination");
    // Profile and session id are both texts, so swapping them here would still compile.
    return {requiredInteger(record, u"protocol"), requiredUuid(record, u"server_id"),
        requiredUuid(record, u"device_id"), record.requiredString(u"profile_id"), record.requiredString(u"session_id"),
        record.requiredString(u"event_id"), record.requiredString(u"kind")};
}

JSONValue PushDestination::toJson() const
{
    return JSONObject{{QStringLiteral("protocol"), protocol}, {QStringLiteral("server_id"), uuidText(serverID)},
        {QStringLiteral("device_id"), uuidText(deviceID)}, {QStringLiteral("profile_id"), profileID},
        {QStringLiteral("session_id"), sessionID}, {QStringLiteral("event_id"), eventID},
        {QStringLiteral("kind"), kind}};
}

bool PushDestination::isValid() const
{
    // This digit check also takes full-width forms; openNotification rules them out by comparing
    // with the envelope's plain event id.
    return protocol == 1 && (kind == u"reply_ready" || kind == u"session_failed" || kind == u"test")
        && isUsableId(profileID) && isUsableId(sessionID) && isLowerHexDigitText(eventID, eventIDDigits);
}

QString PushDestination::notificationBody() const
{
    if (kind == u"reply_ready")
        return QStringLiteral("Your agent has a new reply.");
    if (kind == u"session_failed")
        return QStringLiteral("Your agent needs your attention.");
    // Serves the "test" kind, and also any unknown kind if isValid was not asked first.
    return QStringLiteral("Vellastrom notifications are connected.");
}
