/*
 * Holds the keys and ids of one pairing with a companion server and opens the pushes sent to it.
 * openNotification works from the outside in: it checks the envelope's plain fields, decrypts with
 * the X25519 key, verifies the server's signature and only then reads the payload and compares its
 * destination and times. The bytes from context() go into both the decryption and the signature,
 * which ties both layers to one recipient key and one event. Private keys are kept as raw bytes
 * and parsed again at each use.
 */
#include "PushDecryptionIdentity.h"

#include "ProtocolText.h"
#include "PushEncryptionError.h"
#include "RecordFields.h"
#include "companion/PushProtocolSettings.h"

#include "crypto/Ed25519PublicKey.h"
#include "crypto/Hpke.h"
#include "crypto/Sha256.h"
#include "crypto/X25519PrivateKey.h"
#include "text/UuidText.h"

namespace {

constexpr qint64 envelopeVersion = 2;
constexpr qsizetype eventIDLength = 64;
constexpr qsizetype smallestCiphertext = 48;
constexpr qsizetype largestCiphertext = 2400;
constexpr double allowedClockSkew = 300;
constexpr double longestLifetime = 3600;

// Every refusal made here has the same kind, so a caller cannot tell from the error which check
// failed.
[[noreturn]] void refuse()
{
    throw PushEncryptionError(PushEncryptionError::Kind::invalidNotification);
}

X25519PrivateKey agreementKey(QByteArrayView raw)
{
    return X25519PrivateKey::fromRawRepresentation(raw);
}

QString keyIDOf(const X25519PrivateKey &key)
{
    return Sha256::hexDigest(key.publicKey());
}

} // namespace

// Stores the raw key without parsing it. The public constructor delegates here after its own
// parsing, and fromJson comes here directly.
PushDecryptionIdentity::PushDecryptionIdentity(
    SecretBytes privateKey, QByteArray signingKey, QUuid serverID, QUuid deviceID)
    : m_privateKey(std::move(privateKey))
    , m_signingKey(std::move(signingKey))
    , m_serverID(serverID)
    , m_deviceID(deviceID)
{ }

// A given private key is parsed and written back to raw form, so an unusable one fails here and
// not at the first push.
PushDecryptionIdentity::PushDecryptionIdentity(
    const std::optional<QByteArray> &privateKey, QByteArray signingKey, QUuid serverID, QUuid deviceID)
    : PushDecryptionIdentity(
        (privateKey ? agreementKey(*privateKey) : X25519PrivateKey::generate()).rawRepresentation(),
        std::move(signingKey), serverID, deviceID)
{
    // Called only for its check; the parsed key is dropped. It reads the member because the
    // parameter has already been moved from.
    Ed25519PublicKey::fromRawRepresentation(m_signingKey);
}

PushDecryptionIdentity PushDecryptionIdentity::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push identity");
    return PushDecryptionIdentity(SecretBytes(requiredBytes(record, u"privateKey")),
        requiredBytes(record, u"signingKey"), requiredUuid(record, u"serverID"), requiredUuid(record, u"deviceID"));
}

JSONValue PushDecryptionIdentity::toJson() const
{
    return JSONObject{{QStringLiteral("privateKey"), base64String(m_privateKey.view())},
        {QStringLiteral("signingKey"), base64String(m_signingKey)}, {QStringLiteral("serverID"), uuidText(m_serverID)},
        {QStringLiteral("deviceID"), uuidText(m_deviceID)}};
}

QByteArray PushDecryptionIdentity::publicKey() const
{
    return agreementKey(m_privateKey.view()).publicKey();
}

QString PushDecryptionIdentity::keyID() const
{
    return keyIDOf(agreementKey(m_privateKey.view()));
}

QByteArray PushDecryptionIdentity::context(QStringView keyID, QStringView eventID)
{
    // The label's terminating zero is the first separator.
    QByteArray bytes(PushProtocolSettings::pushContextLabel, sizeof(PushProtocolSettings::pushContextLabel));
    bytes.append(keyID.toUtf8());
    // The zero byte marks where the key id ends. Once openNotification builds these bytes, both
    // ids have passed as hexadecimal text, so neither contains a zero of its own.
    bytes.append('\0');
    bytes.append(eventID.toUtf8());
    return bytes;
}

DecryptedPushNotification PushDecryptionIdentity::openNotification(
    const EncryptedPushEnvelope &envelope, const QDateTime &now) const
{
    // The cheap checks come before any public-key operation, and the size bound caps the work
    // a hostile push can cause.
    if (envelope.version != envelopeVersion)
        refuse();
    const X25519PrivateKey privateKey = agreementKey(m_privateKey.view());
    // The key id is worked out from the stored private key, so a push sealed for another key stops
    // before decryption.
    if (keyIDOf(privateKey) != envelope.keyID)
        refuse();
    if (!isPlainLowerHexText(envelope.eventID, eventIDLength))
        refuse();
    const qsizetype size = envelope.ciphertext.size();
    // The lower bound also keeps the split below within the data: an X25519 encapsulated key takes
    // 32 bytes, which leaves at least 16 for the sealed part.
    if (size < smallestCiphertext || size > largestCiphertext)
        refuse();

    const QByteArray context = PushDecryptionIdentity::context(envelope.keyID, envelope.eventID);
    const QByteArrayView sealed(envelope.ciphertext);
    const QByteArray plaintext = Hpke::openBase(
        sealed.first(Hpke::encapsulatedKeySize), privateKey, context, {}, sealed.sliced(Hpke::encapsulatedKeySize));
    const auto signedPayload = EncryptedPushEnvelope::SignedPayload::fromJsonText(plaintext);
    // HPKE's base mode does not show who sealed a message, as the recipient's public key is enough
    // to do it. The signature supplies that proof, and it covers the context as well as the
    // payload.
    if (!Ed25519PublicKey::fromRawRepresentation(m_signingKey)
             .isValidSignature(signedPayload.signature, context + signedPayload.payload))
        refuse();
    // Parsed from the very bytes that were signed, and only after the signature has held.
    const auto payload = EncryptedPushEnvelope::Payload::fromJsonText(signedPayload.payload);

    const PushDestination &destination = payload.destination;
    if (!destination.isValid() || destination.serverID != m_serverID || destination.deviceID != m_deviceID
        || destination.eventID != envelope.eventID)
        refuse();
    // Written as "refuse unless" so that a NaN time refuses.
    const double seconds = secondsSince1970(now);
    // With now at 10000, issuedAt may be up to 10300, but expiresAt must be above 10000, as expiry
    // gets no allowance for skew. A push issued at 10200 may expire at 13800 at the latest, a
    // lifetime of 3600.
    if (!(payload.issuedAt <= seconds + allowedClockSkew) || !(payload.expiresAt > seconds)
        || !(payload.expiresAt > payload.issuedAt) || !(payload.expiresAt - payload.issuedAt <= longestLifetime))
        refuse();
    // A missing preview is fine, but an invalid one refuses the whole push instead of being
    // dropped.
    if (payload.notification && !payload.notification->isValid())
        refuse();
    return {destination, payload.notification};
}

PushDestination PushDecryptionIdentity::open(const EncryptedPushEnvelope &envelope, const QDateTime &now) const
{
    return openNotification(envelope, now).destination;
}
