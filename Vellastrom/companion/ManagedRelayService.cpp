/*
 * Talks to the push relay over signed HTTP requests, using a device identity kept in the keyring.
 * Enrolling asks for a challenge, waits for a proof if the relay wants one, confirms it and then
 * requests a grant. The proof arrives by another path: a push is decoded by challenge, opened by
 * accept and placed in the pending table, where the waiting enrollment polls for it. The current
 * token is shared too, and an enrollment with a different token makes the older one end as
 * cancelled.
 */
#include "companion/ManagedRelayService.h"

#include "async/ReplyWait.h"
#include "companion/ManagedRelayCapability.h"
#include "companion/ManagedRelayError.h"
#include "companion/PushEncryptionError.h"
#include "companion/RecordFields.h"
#include "errors/CancelledError.h"
#include "errors/JsonError.h"
#include "errors/KeychainError.h"
#include "errors/NetworkError.h"
#include "keyring/SecretServiceItems.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

const QString serviceAttribute = u"service"_s;
const QString accountAttribute = u"account"_s;

// Deletion is deferred to the event loop, because a reply must not be destroyed while one of its
// own signals is being delivered.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

[[noreturn]] void relayUnavailable()
{
    throw ManagedRelayError(ManagedRelayError::Kind::unavailable);
}

[[noreturn]] void relayRefused()
{
    throw ManagedRelayError(ManagedRelayError::Kind::invalidResponse);
}

// Requests carry ids in this one form, and the challenge id the relay echoes is lowered before it
// is compared.
QString lowerUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

SecretAttributes identityAttributes()
{
    return {{serviceAttribute, QString::fromLatin1(ManagedRelayService::identityService)},
        {accountAttribute, QString::fromLatin1(ManagedRelayService::identityAccount)}};
}

PushEncryptionError keyringFailure(const KeychainError &error)
{
    return PushEncryptionError::keychain(error.status().value_or(KeychainError::notAvailable));
}

} // namespace

ManagedRelayService::ManagedRelayService(Options options)
    : m_options(std::move(options))
    , m_network(new QNetworkAccessManager(QCoreApplication::instance()))
{
    // The relay's answers must be its own: never a cached page, never one reached by a redirect.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The application object is the parent and may have deleted the manager already. The guarded
// pointer is then null, and deleting null does nothing.
ManagedRelayService::~ManagedRelayService()
{
    delete m_network.data();
}

ManagedRelayService &ManagedRelayService::shared()
{
    static ManagedRelayService service(
        Options{ManagedRelayCapability::serviceURL(), std::make_shared<SecretServiceItems>()});
    return service;
}

// Signs and sends one request and returns the parsed answer. Transport errors, a status outside
// 200 to 299 and an oversized body all become the unavailable error; a body that is not JSON fails
// with the parser's own error.
QCoro::Task<JSONValue> ManagedRelayService::send(QString method, QString path, std::optional<JSONObject> body,
    RelayDeviceIdentity identity, CancellationToken cancel)
{
    const QByteArray payload = body ? JSONValue(*body).toJson() : QByteArray();
    QUrl url = m_options.baseURL;
    // A base path of "/relay/" and the path "/v2/grants" give "/relay/v2/grants", without a double
    // slash. The headers below are made from the path without the base.
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);

    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.requestTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Throws for an unusable signing key before anything is sent.
    const auto headers = identity.headers(method, path, payload, m_options.now(), QUuid::createUuid());
    for (auto header = headers.cbegin(); header != headers.cend(); ++header)
        request.setRawHeader(header.key().toLatin1(), header.value().toLatin1());
    request.setRawHeader("Content-Type", "application/json");

    // Null once the application object is gone, after which no request can be made.
    if (!m_network)
        throw CancelledError();
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_network->sendCustomRequest(request, method.toLatin1(), payload));
    // A reply is never held in memory beyond the limit.
    auto oversized = std::make_shared<bool>(false);
    // The reply is also the context object, so the connection ends with it. The flag is shared
    // because it is set in the handler and read after the wait.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [raw = reply.get(), oversized](qint64 received, qint64) {
            if (received > replySizeLimit && !*oversized) {
                *oversized = true;
                raw->abort();
            }
        });
    co_await waitForReply(reply.get(), cancel);

    if (*oversized || NetworkError::fromReply(*reply))
        relayUnavailable();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Redirects are not followed, so an answer such as 302 arrives here and is turned down.
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        relayUnavailable();
    // One byte more than the limit is asked for, so that a body that is too long shows by its
    // size.
    const QByteArray data = reply->read(replySizeLimit + 1);
    if (data.size() > replySizeLimit)
        relayUnavailable();
    co_return JSONValue::parse(data);
}

// Returns the stored identity, or creates and stores one on first use. Keyring errors leave as
// push encryption errors.
QCoro::Task<RelayDeviceIdentity> ManagedRelayService::deviceIdentity(CancellationToken cancel)
{
    // Two first uses at once both create: the later one finds the earlier's item and reads it.
    for (int attempt = 0;; ++attempt) {
        QList<SecretItem> items;
        try {
            items = co_await m_options.keyring->search(identityAttributes(), cancel);
        } catch (const KeychainError &error) {
            throw keyringFailure(error);
        }
        if (!items.isEmpty()) {
            // An item without a secret is an error. Creating a new key instead would replace the
            // identity the relay may already know.
            if (items.first().secret.isEmpty())
                throw PushEncryptionError::keychain(0);
            RelayDeviceIdentity stored = RelayDeviceIdentity::fromJson(JSONValue::parse(items.first().secret));
            co_return stored;
        }
        RelayDeviceIdentity created;
        try {
            co_await m_options.keyring->create(
                u"Vellastrom notification relay key"_s, identityAttributes(), created.toJson().toJson(), false, cancel);
        } catch (const KeychainError &error) {
            // Someone else created the item between the search and this call, so the search runs
            // once more. A second duplicate is reported as a failure.
            if (error.status() == KeychainError::duplicateItem && attempt == 0)
                continue;
            throw keyringFailure(error);
        }
        co_return created;
    }
}

// Ends an enrollment whose token has been replaced; it is called after the waits where a newer one
// could have started.
void ManagedRelayService::checkCurrent(const QString &token) const
{
    if (m_currentToken != token)
        throw CancelledError();
}

// Registers a pending entry, runs the exchange and removes the entry on success and failure alike,
// so a late proof finds nothing to fill. The token becomes current only after the identity has
// been read.
QCoro::Task<ManagedRelayGrant> ManagedRelayService::enroll(QUuid grantID, QString token, QString environment,
    QByteArray hostKey, QString recipientKeyID, CancellationToken cancel)
{
    const RelayDeviceIdentity identity = co_await deviceIdentity(cancel);
    m_currentToken = token;
    const QUuid challengeID = QUuid::createUuid();
    // From here on a proof pushed before the challenge reply arrives is kept for this enrollment.
    m_pending.insert(challengeID, Pending{token, std::nullopt});
    try {
        ManagedRelayGrant grant = co_await runEnrollment(challengeID, grantID, std::move(token), std::move(environment),
            std::move(hostKey), std::move(recipientKeyID), identity, std::move(cancel));
        m_pending.remove(challengeID);
        co_return grant;
    } catch (...) {
        m_pending.remove(challengeID);
        throw;
    }
}

// Runs the exchange in the order the relay needs: challenge, proof unless already verified, then
// grant. The answers are compared with what was asked, and a mismatch ends the enrollment.
QCoro::Task<ManagedRelayGrant> ManagedRelayService::runEnrollment(QUuid challengeID, QUuid grantID, QString token,
    QString environment, QByteArray hostKey, QString recipientKeyID, RelayDeviceIdentity identity,
    CancellationToken cancel)
{
    const JSONObject challengeBody{{u"challenge_id"_s, lowerUuid(challengeID)}, {u"device_token"_s, token},
        {u"environment"_s, environment}, {u"encryption_key"_s, base64String(identity.agreementPublicKey())}};
    const JSONValue challengeReply
        = co_await send(u"POST"_s, u"/v2/devices/challenges"_s, challengeBody, identity, cancel);
    const auto echoedID = challengeReply[u"challenge_id"].string();
    if (!echoedID || echoedID->toLower() != lowerUuid(challengeID))
        relayRefused();

    const JSONValue &verified = challengeReply[u"verified"];
    if (verified.isBool() && verified.boolValue()) {
        // The relay already trusts this token: no proof to wait for.
        checkCurrent(token);
    } else {
        const QString proof = co_await awaitProof(challengeID, token, cancel);
        const JSONObject confirmBody{{u"proof"_s, proof}};
        const JSONValue confirmReply = co_await send(u"POST"_s,
            u"/v2/devices/challenges/"_s + lowerUuid(challengeID) + u"/confirm"_s, confirmBody, identity, cancel);
        const JSONValue &confirmed = confirmReply[u"verified"];
        // Only a literal true counts; a missing member or another type is refused.
        if (!confirmed.isBool() || !confirmed.boolValue())
            relayRefused();
        checkCurrent(token);
    }

    const JSONObject grantBody{{u"grant_id"_s, lowerUuid(grantID)}, {u"host_key"_s, base64String(hostKey)},
        {u"recipient_key_id"_s, recipientKeyID}};
    const JSONValue grantReply = co_await send(u"POST"_s, u"/v2/grants"_s, grantBody, identity, cancel);
    const ManagedRelayGrant grant = ManagedRelayGrant::fromJson(grantReply);
    // The expiry must lie strictly between now and now plus the longest allowed grant, so a grant
    // expiring exactly now is refused.
    const double now = secondsSince1970(m_options.now());
    const double expiresAt = double(grant.expiresAt);
    // Written as "refuse unless" so that a NaN time refuses.
    if (grant.grantID != grantID || grant.hostKey != hostKey || grant.recipientKeyID != recipientKeyID
        || !(expiresAt > now && expiresAt < now + double(longestGrant)))
        relayRefused();
    co_return grant;
}

// Polls the pending table until accept has filled in the proof. The proof is looked for before the
// deadline is tested, so one that arrived during the last wait is still used.
QCoro::Task<QString> ManagedRelayService::awaitProof(QUuid challengeID, QString token, CancellationToken cancel)
{
    const Clock::Duration deadline = m_options.clock->now() + proofWait;
    for (;;) {
        // Looked up anew in each round, since the table may change during the sleep and invalidate
        // an iterator.
        const auto pending = m_pending.constFind(challengeID);
        if (pending != m_pending.cend() && pending->proof) {
            checkCurrent(token);
            QString proof = *pending->proof;
            co_return proof;
        }
        cancel.throwIfCancelled();
        // A newer enrollment with another token has taken over.
        checkCurrent(token);
        if (m_options.clock->now() >= deadline)
            throw ManagedRelayError(ManagedRelayError::Kind::verificationTimedOut);
        co_await m_options.clock->sleep(proofPoll, cancel);
    }
}

// Returns normally only when the relay answers that the grant is revoked. Any other outcome
// throws, which keeps the grant in the caller's queue.
QCoro::Task<void> ManagedRelayService::revoke(QUuid grantID, CancellationToken cancel)
{
    const RelayDeviceIdentity identity = co_await deviceIdentity(cancel);
    const JSONValue reply
        = co_await send(u"DELETE"_s, u"/v2/grants/"_s + lowerUuid(grantID), std::nullopt, identity, cancel);
    const JSONValue &revoked = reply[u"revoked"];
    if (!revoked.isBool() || !revoked.boolValue())
        relayRefused();
}

// Picks the enrollment challenge out of a push. A push without one, one whose serialised form
// reaches the size limit and one that does not decode all give nothing, so the caller needs no
// error handling for JSON faults.
std::optional<RelayEnrollmentChallenge> ManagedRelayService::challenge(const JSONValue &userInfo)
{
    const JSONValue &value = userInfo[u"vellastrom_relay_enrollment"];
    if (!value.isObject())
        return std::nullopt;
    try {
        const QByteArray serialised = value.toJson();
        if (serialised.size() >= enrollmentPushLimit)
            return std::nullopt;
        return RelayEnrollmentChallenge::fromJson(JSONValue::parse(serialised));
    } catch (const JsonError &) {
        return std::nullopt;
    }
}

// Opens a pushed challenge and leaves its proof for awaitProof. Challenges that no enrollment
// waits for, or that belong to a replaced token, are ignored before the keyring is read.
QCoro::Task<void> ManagedRelayService::accept(RelayEnrollmentChallenge challenge)
{
    const auto entry = m_pending.constFind(challenge.challengeID);
    if (entry == m_pending.cend() || m_currentToken != entry->token)
        co_return;
    std::optional<QString> proof;
    try {
        const RelayDeviceIdentity identity = co_await deviceIdentity();
        proof = identity.open(challenge, m_options.now());
    } catch (const Error &) {
        // A challenge for another owner, one that does not open or has expired: dropped.
    }
    // Searched again after the wait: the enrollment may have ended meanwhile, and the earlier
    // iterator may no longer be valid. If the entry is gone, the proof is dropped.
    const auto waiting = m_pending.find(challenge.challengeID);
    if (proof && waiting != m_pending.end())
        waiting->proof = proof;
}
