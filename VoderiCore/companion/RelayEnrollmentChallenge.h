#pragma once

#include "model/JSONValue.h"

#include <QUuid>

// The encrypted challenge that the relay pushes to a device during enrollment. Only the types of
// its fields are checked when it is read; RelayDeviceIdentity::open checks the values.
struct RelayEnrollmentChallenge
{
    // What the ciphertext decrypts to: the text the relay expects back, and until when.
    struct Proof
    {
        QString proof;
        // Seconds since 1970-01-01 UTC.
        qint64 expiresAt = 0;

        // "proof" (text) and "expires_at" (integer), both required. Throws JsonError.
        static Proof fromJson(const JSONValue &json);
        JSONValue toJson() const;
    };

    qint64 version = 1;
    QUuid challengeID;
    QString ownerID;
    // The relay's ephemeral X25519 public key.
    QByteArray ephemeralKey;
    QByteArray salt;
    QByteArray nonce;
    // AES-256-GCM ciphertext followed by its 16-byte tag.
    QByteArray ciphertext;

    // Wire record: "version", "challenge_id", "owner_id", "ephemeral_key", "salt", "nonce" and
    // "ciphertext" (the byte strings in base64), all required. Throws JsonError.
    static RelayEnrollmentChallenge fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const RelayEnrollmentChallenge &, const RelayEnrollmentChallenge &) = default;
};
