#pragma once

#include "DecryptedPushNotification.h"
#include "EncryptedPushEnvelope.h"

#include "crypto/SecretBytes.h"
#include "model/JSONValue.h"

#include <QDateTime>
#include <QLatin1String>
#include <QUuid>

#include <optional>

// The device's identity for encrypted pushes from one companion server: its X25519 private key,
// the server's Ed25519 signing key and the two ids the pushes are bound to. A plain value; the
// private key is wiped when the last copy goes.
class PushDecryptionIdentity
{
public:
    // The push scheme this identity opens, as companions announce it.
    static constexpr QLatin1String algorithm{"hpke-x25519-sha256-aes128gcm-ed25519-v2"};

    // Without a private key a fresh one is generated. Throws CryptoError when the private key is
    // not a raw 32-byte X25519 key or the signing key not a raw 32-byte Ed25519 public key.
    PushDecryptionIdentity(
        const std::optional<QByteArray> &privateKey, QByteArray signingKey, QUuid serverID, QUuid deviceID);

    // Stored record: "privateKey" and "signingKey" (base64), "serverID" and "deviceID" (UUID
    // text), all required. Only the types are checked: a key of the wrong size fails when it is
    // used. Throws JsonError. The record holds the private key: it belongs in the keyring only.
    static PushDecryptionIdentity fromJson(const JSONValue &json);
    JSONValue toJson() const;

    const SecretBytes &privateKey() const { return m_privateKey; }
    const QByteArray &signingKey() const { return m_signingKey; }
    QUuid serverID() const { return m_serverID; }
    QUuid deviceID() const { return m_deviceID; }

    // The raw 32-byte X25519 public key. Throws CryptoError for an unusable private key.
    QByteArray publicKey() const;
    // Lower-case hexadecimal SHA-256 of the public key (64 characters), by which pushes name
    // their recipient. Throws CryptoError for an unusable private key.
    QString keyID() const;

    // The label, a zero byte, the key id, a zero byte and the event id: the HPKE info of a push
    // and the start of its signed bytes.
    static QByteArray context(QStringView keyID, QStringView eventID);

    // Checks, decrypts and verifies one envelope at the given time. Throws PushEncryptionError
    // (invalidNotification) for every refusal, and passes CryptoError and JsonError through.
    DecryptedPushNotification openNotification(const EncryptedPushEnvelope &envelope, const QDateTime &now) const;
    // The same, returning only the destination.
    PushDestination open(const EncryptedPushEnvelope &envelope, const QDateTime &now) const;

private:
    PushDecryptionIdentity(SecretBytes privateKey, QByteArray signingKey, QUuid serverID, QUuid deviceID);

    SecretBytes m_privateKey;
    QByteArray m_signingKey;
    QUuid m_serverID;
    QUuid m_deviceID;
};
