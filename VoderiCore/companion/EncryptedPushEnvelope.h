#pragma once

#include "PushDestination.h"
#include "PushNotificationPreview.h"

#include "model/JSONValue.h"

#include <optional>

// The opaque record an encrypted push carries, version 2, and the records sealed inside it.
// The ciphertext is the HPKE encapsulated key (32 bytes) followed by the sealed SignedPayload.
struct EncryptedPushEnvelope
{
    // The HPKE plaintext: the exact bytes of a Payload JSON text and the server's Ed25519
    // signature over the push context followed by those bytes.
    struct SignedPayload
    {
        QByteArray payload;
        QByteArray signature;

        // "payload" and "signature", both base64 and required. Throws JsonError.
        static SignedPayload fromJson(const JSONValue &json);
        // The same from the JSON text, read in one pass over its bytes. Throws JsonError.
        static SignedPayload fromJsonText(QByteArrayView utf8);
        JSONValue toJson() const;
    };

    // What the server states about the push, signed.
    struct Payload
    {
        PushDestination destination;
        // Absent (or null in JSON) when the server sends no preview.
        std::optional<PushNotificationPreview> notification;
        // Seconds since 1970-01-01 UTC.
        double issuedAt = 0;
        double expiresAt = 0;

        // "destination", "notification" (optional), "issued_at" and "expires_at". Throws
        // JsonError.
        static Payload fromJson(const JSONValue &json);
        // The same from the JSON text, read in one pass over its bytes. Throws JsonError.
        static Payload fromJsonText(QByteArrayView utf8);
        JSONValue toJson() const;
    };

    qint64 version = 2;
    QString keyID;
    QString eventID;
    QByteArray ciphertext;

    // "version", "key_id", "event_id" and "ciphertext" (base64), all required; only their types
    // are checked and other keys are ignored. Throws JsonError.
    static EncryptedPushEnvelope fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const EncryptedPushEnvelope &, const EncryptedPushEnvelope &) = default;
};
