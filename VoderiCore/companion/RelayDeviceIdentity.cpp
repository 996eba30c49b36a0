/*
 * Proves this device to the relay with two private keys: an Ed25519 key that signs requests and an
 * X25519 key that opens enrollment challenges. The owner id is the hash of the signing public key,
 * and a challenge must name it. open() checks the challenge's plain fields, derives an AES key
 * from the shared secret, decrypts the proof and checks its form and expiry before returning it.
 * Both keys are kept as raw bytes and parsed at each use.
 */
#include "RelayDeviceIdentity.h"

#include "ManagedRelayError.h"
#include "ProtocolText.h"
#include "RecordFields.h"
#include "companion/PushProtocolSettings.h"

#include "crypto/AesGcm.h"
#include "crypto/Ed25519PrivateKey.h"
#include "crypto/Hkdf.h"
#include "crypto/Sha256.h"
#include "crypto/X25519PrivateKey.h"

namespace {

constexpr qint64 challengeVersion = 1;
constexpr qsizetype keySize = 32;
constexpr qsizetype saltSize = 32;
constexpr qsizetype smallestChallengeCiphertext = 16;
constexpr qsizetype largestChallengeCiphertext = 512;
constexpr qsizetype proofLength = 64;
constexpr double longestProofLifetime = 600;

// Refusals made in this code share one kind, while errors from the crypto and JSON calls keep
// their own type.
[[noreturn]] void refuseChallenge()
{
    throw ManagedRelayError(ManagedRelayError::Kind::invalidResponse);
}

Ed25519PrivateKey signingKey(const SecretBytes &raw)
{
    return Ed25519PrivateKey::fromRawRepresentation(raw.view());
}

X25519PrivateKey deviceAgreementKey(const SecretBytes &raw)
{
    return X25519PrivateKey::fromRawRepresentation(raw.view());
}

// The label with its zero byte, the challenge id (lower-case), a zero byte and the owner id.
QByteArray enrollmentInfo(QUuid challengeID, QStringView ownerID)
{
    QByteArray info(PushProtocolSettings::relayEnrollmentLabel, sizeof(PushProtocolSettings::relayEnrollmentLabel));
    // The UUID text has a fixed 36 characters and the owner id comes last, so the bytes can be
    // split in only one way.
    info.append(challengeID.toByteArray(QUuid::WithoutBraces));
    info.append('\0');
    info.append(ownerID.toUtf8());
    return info;
}

} // namespace

// Stores both keys unparsed. The two public constructors pass in keys that have been generated or
// parsed, but fromJson passes whatever bytes the record held, so a key of the wrong size fails at
// its first use.
RelayDeviceIdentity::RelayDeviceIdentity(SecretBytes signingPrivateKey, SecretBytes agreementPrivateKey)
    : m_signingPrivateKey(std::move(signingPrivateKey))
    , m_agreementPrivateKey(std::move(agreementPrivateKey))
{ }

// Makes two fresh, independent keys and therefore a new owner id. To stay the same owner, the
// caller has to store the identity and read it back.
RelayDeviceIdentity::RelayDeviceIdentity()
    : RelayDeviceIdentity(
        Ed25519PrivateKey::generate().rawRepresentation(), X25519PrivateKey::generate().rawRepresentation())
{ }

// Parsing each key and writing it back makes an unusable one fail here.
RelayDeviceIdentity::RelayDeviceIdentity(QByteArrayView signingPrivateKey, QByteArrayView agreementPrivateKey)
    : RelayDeviceIdentity(Ed25519PrivateKey::fromRawRepresentation(signingPrivateKey).rawRepresentation(),
        X25519PrivateKey::fromRawRepresentation(agreementPrivateKey).rawRepresentation())
{ }

RelayDeviceIdentity RelayDeviceIdentity::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"relay identity");
    return RelayDeviceIdentity(SecretBytes(requiredBytes(record, u"signingPrivateKey")),
        SecretBytes(requiredBytes(record, u"agreementPrivateKey")));
}

// The result contains both private keys in readable base64, so it needs the same protection as the
// keys themselves.
JSONValue RelayDeviceIdentity::toJson() const
{
    return JSONObject{{QStringLiteral("signingPrivateKey"), base64String(m_signingPrivateKey.view())},
        {QStringLiteral("agreementPrivateKey"), base64String(m_agreementPrivateKey.view())}};
}

QByteArray RelayDeviceIdentity::signingPublicKey() const
{
    return signingKey(m_signingPrivateKey).publicKey();
}

QByteArray RelayDeviceIdentity::agreementPublicKey() const
{
    return deviceAgreementKey(m_agreementPrivateKey).publicKey();
}

QString RelayDeviceIdentity::ownerID() const
{
    // Depends on the signing key alone; a different agreement key would leave the owner id as it
    // is.
    return Sha256::hexDigest(signingPublicKey());
}

QMap<QString, QString> RelayDeviceIdentity::headers(
    QStringView method, QStringView path, QByteArrayView body, const QDateTime &now, QUuid requestID) const
{
    const Ed25519PrivateKey key = signingKey(m_signingPrivateKey);
    // Integer division truncates toward zero, also before 1970.
    const QString time = QString::number(now.toMSecsSinceEpoch() / 1000);
    const QString request = requestID.toString(QUuid::WithoutBraces);
    // The order of these lines is part of what is signed. For method "post" and 1700000000999
    // milliseconds, the first line is "POST" and the third "1700000000". An empty body is hashed
    // like any other, so the last line is present for it too.
    const QStringList lines{method.toString().toUpper(), path.toString(), time, request, Sha256::hexDigest(body)};
    const QString canonical = QLatin1String(PushProtocolSettings::relayRequestPrefix) + u'\n' + lines.join(u'\n');
    // Time and request id are sent as the same strings that were signed; formatting them again in
    // another way would break the signature.
    return {{QStringLiteral("X-Vellastrom-Key"), base64String(key.publicKey())},
        {QStringLiteral("X-Vellastrom-Time"), time}, {QStringLiteral("X-Vellastrom-Request"), request},
        {QStringLiteral("X-Vellastrom-Signature"), base64String(key.signature(canonical.toUtf8()))}};
}

QString RelayDeviceIdentity::open(const RelayEnrollmentChallenge &challenge, const QDateTime &now) const
{
    // The stored signing key is parsed first: a broken key fails with the crypto library's error
    // whatever the challenge holds.
    const QString owner = ownerID();
    // A challenge made for another signing key is refused before any key agreement takes place.
    if (challenge.version != challengeVersion || challenge.ownerID != owner)
        refuseChallenge();
    // Key, salt and nonce must have exact sizes and the ciphertext must stay within its bounds, so
    // the calls below get inputs of known length.
    if (challenge.ephemeralKey.size() != keySize || challenge.salt.size() != saltSize
        || challenge.nonce.size() != AesGcm::nonceSize || challenge.ciphertext.size() < smallestChallengeCiphertext
        || challenge.ciphertext.size() > largestChallengeCiphertext)
        refuseChallenge();

    // Used twice, as the HKDF info and as the associated data of the decryption. A changed
    // challenge id or owner id therefore yields another key and does not decrypt.
    const QByteArray info = enrollmentInfo(challenge.challengeID, challenge.ownerID);
    const SecretBytes sharedSecret = deviceAgreementKey(m_agreementPrivateKey).sharedSecret(challenge.ephemeralKey);
    // The raw shared secret is not used as a key itself; HKDF mixes it with the salt and info into
    // 32 bytes, an AES-256 key.
    const SecretBytes key = Hkdf::deriveKey(sharedSecret.view(), challenge.salt, info, keySize);
    const QByteArray plaintext = AesGcm::open(key.view(), challenge.nonce, challenge.ciphertext, info);
    // The proof is parsed only once AES-GCM has authenticated the plaintext.
    const auto proof = RelayEnrollmentChallenge::Proof::fromJson(JSONValue::parse(plaintext));

    if (!isLowerHexDigitText(proof.proof, proofLength))
        refuseChallenge();
    // Written as "refuse unless" so that a NaN time refuses.
    const double seconds = secondsSince1970(now);
    const double expiresAt = double(proof.expiresAt);
    // With now at 1000, expiry times from 1001 to 1600 pass, while 1000 and 1601 are refused.
    // There is no allowance for clock skew, so a device clock that runs far enough ahead sees a
    // fresh proof as expired.
    if (!(expiresAt > seconds && expiresAt <= seconds + longestProofLifetime))
        refuseChallenge();
    return proof.proof;
}
