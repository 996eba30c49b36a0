/*
 * Reads, writes and checks the title and body shown for a push. Parsing and checking are separate
 * steps; openNotification takes both before it returns a preview.
 */
#include "PushNotificationPreview.h"

#include "ProtocolText.h"

#include "model/StoredRecord.h"

PushNotificationPreview PushNotificationPreview::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"notification preview");
    return {record.requiredString(u"title"), record.requiredString(u"body")};
}

JSONValue PushNotificationPreview::toJson() const
{
    return JSONObject{{QStringLiteral("title"), title}, {QStringLiteral("body"), body}};
}

bool PushNotificationPreview::isValid() const
{
    // The limits are in bytes, so 32 characters of three bytes fill the title's 96.
    return !isBlank(title) && utf8Length(title) <= 96 && !isBlank(body) && utf8Length(body) <= 512
        && !containsControlCharacters(title, true) && !containsControlCharacters(body, true);
}
