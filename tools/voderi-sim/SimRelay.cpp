/*
 * Simulates a push relay that knows its clients only by the hash of their signing key. Every
 * request must carry a valid signature before its path is looked at. A device then proves it owns
 * a push token by returning a secret sent to that token, and may create a grant for a host key.
 * The host signs its own requests and delivers through the grant to the token stored in it.
 * Refusals are remembered along with the reply.
 */
#include "SimRelay.h"

#include "SimJson.h"
#include "companion/PushProtocolSettings.h"
#include "companion/RelayEnrollmentChallenge.h"
#include "crypto/AesGcm.h"
#include "crypto/Ed25519PublicKey.h"
#include "crypto/Hkdf.h"
#include "crypto/SecureRandom.h"
#include "crypto/Sha256.h"
#include "crypto/X25519PrivateKey.h"
#include "errors/Error.h"
#include "http/HttpRequest.h"
#include "text/StrictBase64.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 clockSkewSeconds = 300;
constexpr qint64 proofLifetimeSeconds = 300;
// 30 days, or 2,592,000 seconds.
constexpr qint64 grantLifetimeSeconds = 30 * 24 * 3600;

qint64 relayNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// A lower-case UUID text, as the relay names challenges and grants.
std::optional<QString> relayUuid(const JSONValue &value)
{
    const auto text = value.string();
    // The parser also accepts upper case and braces, so case and length are checked apart: 32 hex
    // digits and 4 hyphens make 36, while the braced form has 38. The null UUID is refused.
    if (!text || QUuid::fromString(*text).isNull() || *text != text->toLower() || text->size() != 36)
        return std::nullopt;
    return text;
}

QString relayText(const JSONValue &body, QStringView key)
{
    return body[key].string().value_or(QString());
}

// Encrypts the proof so that only the holder of the device's private key can read it. The device
// combines that key with the ephemeral public key sent along to reach the same shared secret. The
// device key must be 32 bytes, which startChallenge checks.
RelayEnrollmentChallenge sealChallenge(const QString &challengeID, const QString &ownerID, const QByteArray &deviceKey,
    const QString &proof, qint64 expiresAt)
{
    RelayEnrollmentChallenge challenge;
    challenge.challengeID = QUuid::fromString(challengeID);
    challenge.ownerID = ownerID;
    const X25519PrivateKey ephemeral = X25519PrivateKey::generate();
    challenge.ephemeralKey = ephemeral.publicKey();
    challenge.salt = SecureRandom::bytes(32);
    challenge.nonce = SecureRandom::bytes(AesGcm::nonceSize);
    // Ties the derived key to this challenge and owner. The receiver must rebuild these bytes
    // exactly, zero separators included, or it derives another key.
    const QByteArray info = QByteArray(PushProtocolSettings::relayEnrollmentLabel) + '\0' + challengeID.toLatin1()
        + '\0' + ownerID.toLatin1();
    const SecretBytes key = Hkdf::deriveKey(ephemeral.sharedSecret(deviceKey).view(), challenge.salt, info, 32);
    const RelayEnrollmentChallenge::Proof sealed{proof, expiresAt};
    challenge.ciphertext = AesGcm::seal(key.view(), challenge.nonce, sealed.toJson().toJson(), info);
    return challenge;
}

} // namespace

SimRelay::SimRelay() = default;

// Builds the headers that signer checks. The path must be the one route rebuilds, with a leading
// slash and no query, and the body must be sent byte for byte as signed. The content type that
// signer also demands is not among these headers and must be set by the caller.
QList<std::pair<QByteArray, QByteArray>> SimRelay::signedHeaders(
    const Ed25519PrivateKey &key, const QByteArray &method, const QString &path, const QByteArray &body)
{
    const QByteArray time = QByteArray::number(relayNow());
    const QByteArray requestID = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Part order and newlines must match the text built in signer, or no signature verifies.
    const QByteArray canonical = QByteArray(PushProtocolSettings::relayRequestPrefix) + '\n' + method + '\n'
        + path.toUtf8() + '\n' + time + '\n' + requestID + '\n' + Sha256::hexDigest(body).toLatin1();
    return {{"X-Vellastrom-Key", key.publicKey().toBase64()}, {"X-Vellastrom-Time", time},
        {"X-Vellastrom-Request", requestID}, {"X-Vellastrom-Signature", key.signature(canonical).toBase64()}};
}

// Keeps status and reason because signer can only return nothing; route builds its reply from
// them.
HttpResponse SimRelay::refuse(int status, const QString &why)
{
    m_lastRefusal = why;
    m_refusalStatus = status;
    return detailReply(status, why);
}

// Returns the hex SHA-256 of the signer's raw public key, which serves as the owner or sender id
// everywhere else.
std::optional<QString> SimRelay::signer(const HttpRequest &request, const QString &path)
{
    const auto key = decodeStrictBase64(request.header("X-Vellastrom-Key"));
    const auto signature = decodeStrictBase64(request.header("X-Vellastrom-Signature"));
    const QByteArray time = request.header("X-Vellastrom-Time");
    const QByteArray requestID = request.header("X-Vellastrom-Request");
    bool isNumber = false;
    const qint64 seconds = time.toLongLong(&isNumber);
    if (!key || key->size() != 32 || !signature) {
        refuse(401, u"unsigned request"_s);
        return std::nullopt;
    }
    // Allowed in both directions and inclusive: a request signed at 1000 passes while the relay's
    // clock reads 700 to 1300.
    if (!isNumber || qAbs(seconds - relayNow()) > clockSkewSeconds) {
        refuse(401, u"request time out of range"_s);
        return std::nullopt;
    }
    // The signed time limits how old a request may be; the id stops one from being used twice
    // within that span.
    if (!relayUuid(QString::fromLatin1(requestID)) || m_seenRequests.contains(QString::fromLatin1(requestID))) {
        refuse(401, u"request id missing or used before"_s);
        return std::nullopt;
    }
    if (request.header("Content-Type") != "application/json") {
        refuse(415, u"requests are application/json"_s);
        return std::nullopt;
    }
    const QByteArray canonical = QByteArray(PushProtocolSettings::relayRequestPrefix) + '\n' + request.method + '\n'
        + path.toUtf8() + '\n' + time + '\n' + requestID + '\n' + Sha256::hexDigest(request.body).toLatin1();
    try {
        if (!Ed25519PublicKey::fromRawRepresentation(*key).isValidSignature(*signature, canonical)) {
            refuse(401, u"bad signature"_s);
            return std::nullopt;
        }
    } catch (const Error &) {
        refuse(401, u"bad key"_s);
        return std::nullopt;
    }
    // Stored only after the signature holds, so a refused request does not use up its id.
    m_seenRequests.insert(QString::fromLatin1(requestID));
    m_lastRefusal.clear();
    return Sha256::hexDigest(*key);
}

// An unsigned request to an unknown path therefore gets 401, not 404. A body that is not JSON
// reads as null and fails the member checks of the handlers that need one.
HttpResponse SimRelay::route(const HttpRequest &request, const QStringList &segments)
{
    const QString path = u"/"_s + segments.join(u'/');
    const auto owner = signer(request, path);
    if (!owner)
        return detailReply(m_refusalStatus, m_lastRefusal);
    const QByteArray &method = request.method;
    const JSONValue body = requestJson(request);
    if (segments == QStringList{u"v2"_s, u"devices"_s, u"challenges"_s} && method == "POST")
        return startChallenge(body, *owner);
    // The size test comes first because taking the first three segments requires that many.
    if (segments.size() == 5 && segments.first(3) == QStringList{u"v2"_s, u"devices"_s, u"challenges"_s}
        && segments[4] == u"confirm" && method == "POST")
        return confirm(body, segments[3], *owner);
    if (segments == QStringList{u"v2"_s, u"grants"_s} && method == "POST")
        return createGrant(body, *owner);
    if (segments.size() == 3 && segments.first(2) == QStringList{u"v2"_s, u"grants"_s} && method == "DELETE")
        return revokeGrant(segments[2], *owner);
    if (segments.size() == 4 && segments.first(2) == QStringList{u"v2"_s, u"grants"_s} && segments[3] == u"pushes"
        && method == "POST")
        return deliver(body, segments[2], *owner);
    return detailReply(404, u"Not Found"_s);
}

HttpResponse SimRelay::startChallenge(const JSONValue &body, const QString &ownerID)
{
    const auto challengeID = relayUuid(body[u"challenge_id"]);
    const QString token = relayText(body, u"device_token");
    const auto deviceKey = decodeStrictBase64(relayText(body, u"encryption_key").toLatin1());
    if (!challengeID || token.isEmpty() || relayText(body, u"environment").isEmpty() || !deviceKey
        || deviceKey->size() != 32)
        return refuse(400, u"challenge_id, device_token, environment and encryption_key are required"_s);
    // A token this owner has already proven skips the round trip. No challenge is stored, but the
    // token still becomes the latest, the one new grants use.
    if (m_trustVerified && m_verified.value(ownerID).contains(token)) {
        m_latestToken.insert(ownerID, token);
        return jsonReply(JSONObject{{u"challenge_id"_s, *challengeID}, {u"verified"_s, true}});
    }
    // The proof is 32 random bytes as 64 hex digits and lasts 300 seconds.
    const Challenge challenge{
        ownerID, token, QString::fromLatin1(SecureRandom::bytes(32).toHex()), relayNow() + proofLifetimeSeconds};
    m_challenges.insert(*challengeID, challenge);
    // With pushes turned off the challenge is stored and answered just the same, but its proof is
    // not sent. The reply never contains the proof.
    if (m_pushChallenges) {
        const RelayEnrollmentChallenge sealed
            = sealChallenge(*challengeID, ownerID, *deviceKey, challenge.proof, challenge.expiresAt);
        push(token, JSONObject{{u"vellastrom_relay_enrollment"_s, sealed.toJson()}});
        ++m_challengePushes;
    }
    return jsonReply(JSONObject{{u"challenge_id"_s, *challengeID}});
}

HttpResponse SimRelay::confirm(const JSONValue &body, const QString &challengeID, const QString &ownerID)
{
    const auto challenge = m_challenges.constFind(challengeID);
    // A challenge of another owner gets the same answer as one that does not exist.
    if (challenge == m_challenges.cend() || challenge->ownerID != ownerID)
        return refuse(404, u"unknown challenge"_s);
    // The expiry second itself is already too late: made at 1000, a proof passes at 1299 and fails
    // at 1300.
    if (relayText(body, u"proof") != challenge->proof || challenge->expiresAt <= relayNow())
        return refuse(403, u"proof refused"_s);
    m_verified[ownerID].insert(challenge->deviceToken);
    m_latestToken.insert(ownerID, challenge->deviceToken);
    // Comes last because the iterator is read above and is invalid afterwards. It also makes a
    // proof good for one confirmation.
    m_challenges.erase(challenge);
    return jsonReply(JSONObject{{u"verified"_s, true}});
}

HttpResponse SimRelay::createGrant(const JSONValue &body, const QString &ownerID)
{
    const auto grantID = relayUuid(body[u"grant_id"]);
    const QString hostKey = relayText(body, u"host_key");
    const QString recipient = relayText(body, u"recipient_key_id");
    if (!grantID || !decodeStrictBase64(hostKey.toLatin1()) || recipient.isEmpty())
        return refuse(400, u"grant_id, host_key and recipient_key_id are required"_s);
    if (!m_latestToken.contains(ownerID))
        return refuse(403, u"no proven device token"_s);
    const auto existing = m_grants.constFind(*grantID);
    // The same owner may repeat a grant id, which replaces the grant and so renews its expiry and
    // token.
    if (existing != m_grants.cend() && existing->ownerID != ownerID)
        return refuse(409, u"grant id taken"_s);
    // Copies the token as it is now. A token proven later does not reach this grant until it is
    // created again.
    const Grant grant{ownerID, m_latestToken.value(ownerID), hostKey, recipient, relayNow() + grantLifetimeSeconds};
    m_grants.insert(*grantID, grant);
    return jsonReply(JSONObject{{u"grant_id"_s, *grantID}, {u"host_key"_s, hostKey}, {u"recipient_key_id"_s, recipient},
        {u"expires_at"_s, grant.expiresAt}});
}

HttpResponse SimRelay::revokeGrant(const QString &grantID, const QString &ownerID)
{
    const auto grant = m_grants.constFind(grantID);
    if (grant != m_grants.cend()) {
        if (grant->ownerID != ownerID)
            return refuse(404, u"unknown grant"_s);
        m_grants.erase(grant);
    }
    // Revoking a grant that is gone already has the effect asked for.
    return jsonReply(JSONObject{{u"revoked"_s, true}});
}

HttpResponse SimRelay::deliver(const JSONValue &body, const QString &grantID, const QString &senderID)
{
    const auto grant = m_grants.constFind(grantID);
    // An expired grant stays stored but is answered as if it did not exist.
    if (grant == m_grants.cend() || grant->expiresAt <= relayNow())
        return refuse(404, u"unknown grant"_s);
    const auto hostKey = decodeStrictBase64(grant->hostKey.toLatin1());
    // The sender is the host, not the grant's owner, so the signer's key hash is compared with the
    // hash of the host key named in the grant.
    if (!hostKey || Sha256::hexDigest(*hostKey) != senderID)
        return refuse(403, u"not the grant's host key"_s);
    if (relayText(body, u"recipient_key_id") != grant->recipientKeyID)
        return refuse(403, u"not the grant's recipient"_s);
    if (!body[u"user_info"].isObject())
        return refuse(400, u"user_info is required"_s);
    push(grant->deviceToken, body[u"user_info"]);
    // Counts accepted deliveries. The post is not awaited, and a token that is no web address is
    // counted as well.
    ++m_deliveredPushes;
    return jsonReply(JSONObject{{u"accepted"_s, true}}, 202);
}

void SimRelay::push(const QString &deviceToken, const JSONValue &userInfo)
{
    const QUrl endpoint(deviceToken);
    // The device token doubles as the address to post to; any other token is silently skipped.
    if (!endpoint.isValid() || (endpoint.scheme() != u"http"_s && endpoint.scheme() != u"https"_s))
        return;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    request.setTransferTimeout(10000);
    QNetworkReply *reply = m_network.post(request, userInfo.toJson());
    // The reply frees itself once finished; the 10-second timeout makes sure a silent endpoint
    // ends too.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
