#include "EncryptedPushEnvelope.h"

#include "RecordFields.h"

EncryptedPushEnvelope::SignedPayload EncryptedPushEnvelope::SignedPayload::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"signed push payload");
    return {requiredBytes(record, u"payload"), requiredBytes(record, u"signature")};
}

JSONValue EncryptedPushEnvelope::SignedPayload::toJson() const
{
    return JSONObject{
        {QStringLiteral("payload"), base64String(payload)}, {QStringLiteral("signature"), base64String(signature)}};
}

EncryptedPushEnvelope::Payload EncryptedPushEnvelope::Payload::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push payload");
    Payload payload;
    payload.destination = PushDestination::fromJson(record.required(u"destination"));
    if (const JSONValue &notification = json[u"notification"]; !notification.isNull())
        payload.notification = PushNotificationPreview::fromJson(notification);
    payload.issuedAt = record.requiredNumber(u"issued_at");
    payload.expiresAt = record.requiredNumber(u"expires_at");
    return payload;
}

JSONValue EncryptedPushEnvelope::Payload::toJson() const
{
    JSONObject object{{QStringLiteral("destination"), destination.toJson()}, {QStringLiteral("issued_at"), issuedAt},
        {QStringLiteral("expires_at"), expiresAt}};
    if (notification)
        object.insert(QStringLiteral("notification"), notification->toJson());
    return object;
}

EncryptedPushEnvelope EncryptedPushEnvelope::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"encrypted push");
    return {requiredInteger(record, u"version"), record.requiredString(u"key_id"), record.requiredString(u"event_id"),
        requiredBytes(record, u"ciphertext")};
}

JSONValue EncryptedPushEnvelope::toJson() const
{
    return JSONObject{{QStringLiteral("version"), version}, {QStringLiteral("key_id"), keyID},
        {QStringLiteral("event_id"), eventID}, {QStringLiteral("ciphertext"), base64String(ciphertext)}};
}
