/*
 * Converts the push envelope and the two records sealed inside it between JSON and structs. Data
 * passes through them in layers: the envelope carries the ciphertext, its plaintext is the text of
 * a SignedPayload, and the payload bytes of that are the text of a Payload. The sealed records can
 * be read directly from their bytes; there the helpers report whatever they cannot take as
 * nullopt, and a single nullopt sends the whole text to fromJson. Nothing here decrypts, verifies
 * the signature or compares the times.
 */
#include "EncryptedPushEnvelope.h"

#include "RecordFields.h"

#include "model/JSONNumbers.h"
#include "text/StrictBase64.h"
#include "text/UuidText.h"

#include <simdjson.h>

#include <array>
#include <optional>
#include <string_view>

// The records sealed in a push are read straight from simdjson's tree, without a JSONValue tree
// or UTF-16 copies of keys. That reading takes only the ordinary form; anything else (a missing
// or mistyped member, a byte-order mark, an integer too long for simdjson) goes the long way,
// which gives the same result or refuses with its own message.
namespace {

simdjson::dom::parser &sealedRecordParser()
{
    // One parser for each thread lets its buffers be reused without locking. Each parse
    // invalidates the elements and string views of the one before, so a record must be read to the
    // end before sealedRecordObject is called again on the same thread.
    thread_local simdjson::dom::parser parser;
    return parser;
}

std::optional<simdjson::dom::object> sealedRecordObject(QByteArrayView utf8)
{
    simdjson::dom::object object;
    // By default parse copies the text to add the padding simdjson needs, so the caller's bytes
    // need none. A document whose root is not an object, such as [1], also ends here as nullopt.
    if (utf8.isEmpty() || sealedRecordParser().parse(utf8.data(), size_t(utf8.size())).get(object) != simdjson::SUCCESS)
        return std::nullopt;
    return object;
}

// Finds the members named by `keys` in one pass; of repeated keys the last counts, as in
// JSONValue.
template <size_t N>
std::array<std::optional<simdjson::dom::element>, N> sealedRecordMembers(
    simdjson::dom::object object, const std::array<std::string_view, N> &keys)
{
    // Slot i belongs to keys[i], and a slot left empty means the key is missing. simdjson's own
    // lookup by key would return the first of repeated members, so the object is walked instead:
    // {"title":"A","title":"B"} leaves "B".
    std::array<std::optional<simdjson::dom::element>, N> members;
    for (const auto field : object) {
        for (size_t i = 0; i < N; ++i) {
            if (field.key == keys[i]) {
                members[i] = field.value;
                // Ends only the search through the keys; the walk over the fields goes on, so that
                // a later repeat can overwrite this one.
                break;
            }
        }
    }
    return members;
}

std::optional<std::string_view> sealedRecordUtf8(const std::optional<simdjson::dom::element> &element)
{
    std::string_view utf8;
    if (!element || element->get(utf8) != simdjson::SUCCESS)
        return std::nullopt;
    // The view has its escapes already decoded and points into the parser's storage, so it must be
    // used or copied before the next parse.
    return utf8;
}

std::optional<QString> sealedRecordText(const std::optional<simdjson::dom::element> &element)
{
    const auto utf8 = sealedRecordUtf8(element);
    // QString::fromUtf8 would drop a leading byte-order mark that the long way keeps.
    if (!utf8 || utf8->starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    return QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
}

std::optional<double> sealedRecordNumber(const std::optional<simdjson::dom::element> &element)
{
    if (!element)
        return std::nullopt;
    using simdjson::dom::element_type;
    // The type is settled by the switch, so value_unsafe cannot meet an error. Integers beyond
    // 2^53 may be rounded, since the result is a double.
    switch (element->type()) {
    case element_type::INT64:
        return double(element->get_int64().value_unsafe());
    case element_type::UINT64:
        return double(element->get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return element->get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> sealedRecordInteger(const std::optional<simdjson::dom::element> &element)
{
    // Going through double lets 1.0 count as the integer 1. 1.5 is truncated to 1, no longer
    // equals the number read and is refused.
    const auto number = sealedRecordNumber(element);
    const auto integer = number ? truncatedInteger(*number) : std::nullopt;
    if (!integer || double(*integer) != *number)
        return std::nullopt;
    return integer;
}

std::optional<QUuid> sealedRecordUuid(const std::optional<simdjson::dom::element> &element)
{
    const auto utf8 = sealedRecordUtf8(element);
    constexpr size_t uuidLength = 36;
    // 36 is the length of the hyphenated form, 8-4-4-4-12. The test also keeps the loop below
    // within both the view and the fixed buffer.
    if (!utf8 || utf8->size() != uuidLength)
        return std::nullopt;
    // Only ASCII can spell a UUID; other bytes are refused by the parser as they are.
    char16_t text[uuidLength];
    // The cast to unsigned char keeps a byte such as 0xC3 at 0x00C3; where char is signed it would
    // otherwise widen to 0xFFC3.
    for (size_t i = 0; i < uuidLength; ++i)
        text[i] = char16_t(static_cast<unsigned char>((*utf8)[i]));
    return parseUuidText(QStringView(text, qsizetype(uuidLength)));
}

std::optional<PushDestination> sealedDestination(const std::optional<simdjson::dom::element> &element)
{
    simdjson::dom::object object;
    if (!element || element->get(object) != simdjson::SUCCESS)
        return std::nullopt;
    // The indexes below follow the order of this list, so a key added or moved here changes them.
    const auto members = sealedRecordMembers<7>(
        object, {"protocol", "server_id", "device_id", "profile_id", "session_id", "event_id", "kind"});
    const auto protocol = sealedRecordInteger(members[0]);
    const auto serverID = sealedRecordUuid(members[1]);
    const auto deviceID = sealedRecordUuid(members[2]);
    auto profileID = sealedRecordText(members[3]);
    auto sessionID = sealedRecordText(members[4]);
    auto eventID = sealedRecordText(members[5]);
    auto kind = sealedRecordText(members[6]);
    // One unreadable member gives up the whole destination, and with it the direct reading of the
    // payload. Only presence matters: an empty text or a protocol of 0 passes.
    if (!protocol || !serverID || !deviceID || !profileID || !sessionID || !eventID || !kind)
        return std::nullopt;
    return PushDestination{*protocol, *serverID, *deviceID, *std::move(profileID), *std::move(sessionID),
        *std::move(eventID), *std::move(kind)};
}

} // namespace

EncryptedPushEnvelope::SignedPayload EncryptedPushEnvelope::SignedPayload::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"signed push payload");
    return {requiredBytes(record, u"payload"), requiredBytes(record, u"signature")};
}

EncryptedPushEnvelope::SignedPayload EncryptedPushEnvelope::SignedPayload::fromJsonText(QByteArrayView utf8)
{
    // The members' base64 is decoded straight from the text.
    if (const auto object = sealedRecordObject(utf8)) {
        const auto members = sealedRecordMembers<2>(*object, {"payload", "signature"});
        const auto payload = sealedRecordUtf8(members[0]);
        const auto signature = sealedRecordUtf8(members[1]);
        if (payload && signature) {
            auto payloadBytes = decodeStrictBase64(QByteArrayView(payload->data(), qsizetype(payload->size())));
            auto signatureBytes = decodeStrictBase64(QByteArrayView(signature->data(), qsizetype(signature->size())));
            // Both must decode; otherwise control falls through to the long way, which reads the
            // text afresh.
            if (payloadBytes && signatureBytes)
                return {*std::move(payloadBytes), *std::move(signatureBytes)};
        }
    }
    // Reached when any step above gave up. It starts again from the text and either returns the
    // record or throws.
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
    // Anything but null goes to the preview's own reader, so a malformed preview is not quietly
    // taken for a missing one.
    if (const JSONValue &notification = json[u"notification"]; !notification.isNull())
        payload.notification = PushNotificationPreview::fromJson(notification);
    payload.issuedAt = record.requiredNumber(u"issued_at");
    payload.expiresAt = record.requiredNumber(u"expires_at");
    return payload;
}

EncryptedPushEnvelope::Payload EncryptedPushEnvelope::Payload::fromJsonText(QByteArrayView utf8)
{
    if (const auto object = sealedRecordObject(utf8)) {
        const auto members
            = sealedRecordMembers<4>(*object, {"destination", "notification", "issued_at", "expires_at"});
        auto destination = sealedDestination(members[0]);
        const auto issuedAt = sealedRecordNumber(members[2]);
        const auto expiresAt = sealedRecordNumber(members[3]);
        std::optional<PushNotificationPreview> notification;
        // Tells "no preview was sent" (true, with `notification` empty) from "a preview is there
        // but was not read" (false). The empty optional alone looks the same in both cases, and an
        // odd preview would then be dropped instead of going the long way.
        bool notificationRead = !members[1] || members[1]->is_null();
        simdjson::dom::object preview;
        // When the flag is false, members[1] is known to hold an element, so it can be
        // dereferenced.
        if (!notificationRead && members[1]->get(preview) == simdjson::SUCCESS) {
            const auto previewMembers = sealedRecordMembers<2>(preview, {"title", "body"});
            auto title = sealedRecordText(previewMembers[0]);
            auto body = sealedRecordText(previewMembers[1]);
            if (title && body) {
                notification = PushNotificationPreview{*std::move(title), *std::move(body)};
                notificationRead = true;
            }
        }
        // The optionals are tested for presence, not value, so a time of 0 is accepted.
        if (destination && issuedAt && expiresAt && notificationRead)
            return {*std::move(destination), std::move(notification), *issuedAt, *expiresAt};
    }
    return fromJson(JSONValue::parse(utf8));
}

// The signature covers the exact bytes of the payload text. Text written from this value may
// differ in key order or number form, so it cannot stand in for received bytes when a signature is
// checked.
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
    // The version is taken as it comes; comparing it with 2 is left to the caller.
    return {requiredInteger(record, u"version"), record.requiredString(u"key_id"), record.requiredString(u"event_id"),
        requiredBytes(record, u"ciphertext")};
}

JSONValue EncryptedPushEnvelope::toJson() const
{
    return JSONObject{{QStringLiteral("version"), version}, {QStringLiteral("key_id"), keyID},
        {QStringLiteral("event_id"), eventID}, {QStringLiteral("ciphertext"), base64String(ciphertext)}};
}
