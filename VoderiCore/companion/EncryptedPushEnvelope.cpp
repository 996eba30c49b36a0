#include "EncryptedPushEnvelope.h"

#include "RecordFields.h"

#include "text/StrictBase64.h"

#include <simdjson.h>

#include <optional>
#include <string_view>

EncryptedPushEnvelope::SignedPayload EncryptedPushEnvelope::SignedPayload::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"signed push payload");
    return {requiredBytes(record, u"payload"), requiredBytes(record, u"signature")};
}

EncryptedPushEnvelope::SignedPayload EncryptedPushEnvelope::SignedPayload::fromJsonText(QByteArrayView utf8)
{
    // The members' base64 is decoded straight from the text, without a tree or UTF-16 copies.
    // Anything out of the ordinary goes the long way, which refuses it with its own message.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(simdjson::padded_string(std::string_view(utf8.data(), size_t(utf8.size())))).get(object)
        == simdjson::SUCCESS) {
        std::optional<std::string_view> payload;
        std::optional<std::string_view> signature;
        bool plain = true;
        // Of repeated keys the last counts, as in JSONValue.
        for (const auto field : object) {
            std::optional<std::string_view> *member = field.key == "payload" ? &payload
                : field.key == "signature"                                   ? &signature
                                                                             : nullptr;
            if (!member)
                continue;
            std::string_view text;
            plain = plain && field.value.get(text) == simdjson::SUCCESS;
            *member = text;
        }
        if (plain && payload && signature) {
            auto payloadBytes = decodeStrictBase64(QByteArrayView(payload->data(), qsizetype(payload->size())));
            auto signatureBytes = decodeStrictBase64(QByteArrayView(signature->data(), qsizetype(signature->size())));
            if (payloadBytes && signatureBytes)
                return {*std::move(payloadBytes), *std::move(signatureBytes)};
        }
    }
    return fromJson(JSONValue::parse(utf8));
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
