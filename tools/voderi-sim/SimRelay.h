#pragma once

#include "crypto/Ed25519PrivateKey.h"
#include "http/HttpResponse.h"
#include "model/JSONValue.h"

#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSet>

#include <optional>
#include <utility>

struct HttpRequest;

// The managed push relay, served under relay/ without the dashboard's sign-in (its base URL is
// <simulator>/relay). Every request must be signed by a device key: the key, a time within five
// minutes, a request id used once and an Ed25519 signature over the canonical text; refusals
// answer 401 and say why in lastRefusal(). A device proves its push token by a challenge that the
// relay seals to the device's key and POSTs to the token (an http(s) URL, a push endpoint) as the
// user info {"vellastrom_relay_enrollment": challenge}, then confirms with the proof inside; a
// token proven once is trusted by later challenges ("verified": true). Grants bind a host key and
// a recipient key id to the owner's latest proven token; revocation removes them. A companion
// sends through a grant with POST v2/grants/<grant id>/pushes, signed by the grant's host key, whose
// body {"recipient_key_id", "user_info"} names the grant's recipient: the relay POSTs the user info
// to the grant's device token. An unknown, revoked or expired grant answers 404, another key or
// recipient 403.
class SimRelay
{
public:
    struct Grant
    {
        QString ownerID;
        QString deviceToken;
        QString hostKey;
        QString recipientKeyID;
        qint64 expiresAt = 0;
    };

    SimRelay();

    // The headers that sign a relay request by this key (the same form devices sign with).
    static QList<std::pair<QByteArray, QByteArray>> signedHeaders(
        const Ed25519PrivateKey &key, const QByteArray &method, const QString &path, const QByteArray &body);

    // `segments` are the path segments after "relay".
    HttpResponse route(const HttpRequest &request, const QStringList &segments);

    // Grants by lower-case grant id.
    const QMap<QString, Grant> &grants() const { return m_grants; }
    // Proven tokens per owner id.
    const QHash<QString, QSet<QString>> &verifiedTokens() const { return m_verified; }
    // Whether challenges of a proven token skip the proof (the default) or always push one.
    void setTrustVerifiedTokens(bool trust) { m_trustVerified = trust; }
    // Whether challenges are pushed (the default); off, no proof ever arrives.
    void setPushChallenges(bool push) { m_pushChallenges = push; }
    // Challenge pushes sent.
    int challengePushes() const { return m_challengePushes; }
    // Companion pushes delivered to device tokens.
    int deliveredPushes() const { return m_deliveredPushes; }
    // Why the last request was refused; empty when none was.
    const QString &lastRefusal() const { return m_lastRefusal; }

private:
    struct Challenge
    {
        QString ownerID;
        QString deviceToken;
        QString proof;
        qint64 expiresAt = 0;
    };

    // The owner id of a correctly signed request, or none (with lastRefusal set).
    std::optional<QString> signer(const HttpRequest &request, const QString &path);
    HttpResponse refuse(int status, const QString &why);
    HttpResponse startChallenge(const JSONValue &body, const QString &ownerID);
    HttpResponse confirm(const JSONValue &body, const QString &challengeID, const QString &ownerID);
    HttpResponse createGrant(const JSONValue &body, const QString &ownerID);
    HttpResponse revokeGrant(const QString &grantID, const QString &ownerID);
    HttpResponse deliver(const JSONValue &body, const QString &grantID, const QString &senderID);
    void push(const QString &deviceToken, const JSONValue &userInfo);

    QNetworkAccessManager m_network;
    QSet<QString> m_seenRequests;
    QHash<QString, Challenge> m_challenges;
    QHash<QString, QSet<QString>> m_verified;
    QHash<QString, QString> m_latestToken;
    QMap<QString, Grant> m_grants;
    bool m_trustVerified = true;
    bool m_pushChallenges = true;
    int m_challengePushes = 0;
    int m_deliveredPushes = 0;
    QString m_lastRefusal;
    int m_refusalStatus = 401;
};
