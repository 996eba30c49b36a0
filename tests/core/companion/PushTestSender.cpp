/*
 * Builds encrypted push envelopes for tests that open them. userInfo stamps a payload and passes
 * its JSON to envelope, which signs it with the sender's own key and has seal encrypt text and
 * signature to the recipient. capabilities offers the matching public key, so both must come from
 * the same sender object.
 */
#include "PushTestSender.h"

#include "crypto/Hpke.h"

#include <QDateTime>

PushTestSender::PushTestSender()
    : m_signingKey(Ed25519PrivateKey::generate())
{ }

QByteArray PushTestSender::signedPayloadText(QByteArrayView payloadText, QByteArrayView signature)
{
    return EncryptedPushEnvelope::SignedPayload{payloadText.toByteArray(), signature.toByteArray()}.toJson().toJson();
}

EncryptedPushEnvelope PushTestSender::seal(
    QByteArrayView recipientPublicKey, const QString &keyID, const QString &eventID, QByteArrayView plaintext)
{
    const Hpke::Sealed sealed
        = Hpke::sealBase(recipientPublicKey, PushDecryptionIdentity::context(keyID, eventID), {}, plaintext);
    // The encapsulated key comes first and the ciphertext follows in the same field.
    return {2, keyID, eventID, sealed.enc + sealed.ciphertext};
}

EncryptedPushEnvelope PushTestSender::envelope(
    const PushDecryptionIdentity &recipient, const QString &eventID, QByteArrayView payloadText) const
{
    const QString keyID = recipient.keyID();
    // The signature also covers the context of key and event, so it does not verify for the same
    // payload under another event id.
    const QByteArray signature
        = m_signingKey.signature(PushDecryptionIdentity::context(keyID, eventID) + payloadText.toByteArray());
    return seal(recipient.publicKey(), keyID, eventID, signedPayloadText(payloadText, signature));
}

JSONValue PushTestSender::userInfo(const PushDecryptionIdentity &recipient, const PushDestination &destination,
    const std::optional<PushNotificationPreview> &preview) const
{
    EncryptedPushEnvelope::Payload payload{destination, preview, 0, 0};
    // Milliseconds become seconds with a fraction; the payload then expires 600 seconds later.
    payload.issuedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    payload.expiresAt = payload.issuedAt + 600;
    const EncryptedPushEnvelope sealed = envelope(recipient, destination.eventID, payload.toJson().toJson());
    return JSONObject{{QStringLiteral("vellastrom_encrypted"), sealed.toJson()}};
}

PushDestination PushTestTarget::destination(const QString &sessionID, const QString &kind)
{
    return {1, serverID, deviceID, QStringLiteral("writer"), sessionID, eventID, kind};
}

CompanionCapabilities PushTestSender::capabilities(const QString &accountID) const
{
    CompanionCapabilities capabilities;
    capabilities.serverID = PushTestTarget::serverID;
    capabilities.accountID = accountID;
    capabilities.pushEncryption = QString(PushDecryptionIdentity::algorithm);
    capabilities.pushSigningKey = signingPublicKey();
    return capabilities;
}
