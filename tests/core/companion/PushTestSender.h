#pragma once

#include "companion/CompanionCapabilities.h"
#include "companion/EncryptedPushEnvelope.h"
#include "companion/PushDecryptionIdentity.h"

#include "crypto/Ed25519PrivateKey.h"

// The companion server and the device that the push tests' pushes go between, and one event.
namespace PushTestTarget {

inline const QUuid serverID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
inline const QUuid deviceID = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
inline const QString eventID = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// The event in bot "writer"'s chat of the session.
PushDestination destination(
    const QString &sessionID = QStringLiteral("s1"), const QString &kind = QStringLiteral("reply_ready"));

} // namespace PushTestTarget

// What a companion server does to send an encrypted push: sign the payload text after the push
// context, wrap both in the signed payload record and seal that with HPKE to the device's key.
class PushTestSender
{
public:
    // A server with a fresh signing key.
    PushTestSender();

    QByteArray signingPublicKey() const { return m_signingKey.publicKey(); }
    // The capabilities of this server's companion (PushTestTarget's server) offering encrypted
    // pushes signed with this key.
    CompanionCapabilities capabilities(const QString &accountID = QStringLiteral("account")) const;
    const Ed25519PrivateKey &signingKey() const { return m_signingKey; }

    // The signed payload JSON text of the payload text and a signature.
    static QByteArray signedPayloadText(QByteArrayView payloadText, QByteArrayView signature);
    // The envelope (version 2) that carries the plaintext sealed to the recipient.
    static EncryptedPushEnvelope seal(
        QByteArrayView recipientPublicKey, const QString &keyID, const QString &eventID, QByteArrayView plaintext);

    // All steps at once, signed by this server.
    EncryptedPushEnvelope envelope(
        const PushDecryptionIdentity &recipient, const QString &eventID, QByteArrayView payloadText) const;
    // The user info of a push for the destination ({"vellastrom_encrypted": envelope}), issued now
    // and valid for ten minutes.
    JSONValue userInfo(const PushDecryptionIdentity &recipient, const PushDestination &destination,
        const std::optional<PushNotificationPreview> &preview = std::nullopt) const;

private:
    Ed25519PrivateKey m_signingKey;
};
