#pragma once

#include "companion/EncryptedPushEnvelope.h"
#include "companion/PushDecryptionIdentity.h"

#include "crypto/Ed25519PrivateKey.h"

// What a companion server does to send an encrypted push: sign the payload text after the push
// context, wrap both in the signed payload record and seal that with HPKE to the device's key.
class PushTestSender
{
public:
    // A server with a fresh signing key.
    PushTestSender();

    QByteArray signingPublicKey() const { return m_signingKey.publicKey(); }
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
