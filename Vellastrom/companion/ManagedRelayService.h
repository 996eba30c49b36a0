#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "companion/ManagedRelayGrant.h"
#include "companion/RelayDeviceIdentity.h"
#include "companion/RelayEnrollmentChallenge.h"
#include "model/JSONValue.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class SecretItems;

// The client of the managed push relay, one per process, on the GUI thread. It proves to the relay
// that this computer receives the pushes sent to its device token (a challenge whose proof arrives
// by push, then a confirmation), grants a companion's signing key the right to address the device,
// and revokes such grants. Every request is signed with the relay device identity, which is
// created once and kept in the keyring.
//
// Failures are ManagedRelayError (unavailable for every transport failure, non-2xx reply (a
// redirect is never followed) or reply over replySizeLimit; invalidResponse for a reply that does
// not say what was asked; verificationTimedOut), PushEncryptionError (keychain) for the keyring,
// JsonError for a reply that is not JSON, CryptoError for an unusable stored key, and
// CancelledError when the caller cancels or a newer enrollment with another token takes over.
class ManagedRelayService
{
public:
    struct Options
    {
        // The relay's base URL; a path of its own stays in front of the request paths.
        QUrl baseURL;
        std::shared_ptr<SecretItems> keyring;
        // The proof wait's deadline and polls.
        std::shared_ptr<Clock> clock = Clock::system();
        // The time signed into requests, against which grants and proofs are checked.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // How long a request may go without the relay sending anything.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(25);
    };

    static constexpr char identityService[] = "co.brisvel.Corvanel.relay-device-v1";
    static constexpr char identityAccount[] = "owner";
    static constexpr qsizetype replySizeLimit = 8192;
    // An enrollment push's challenge must serialise to fewer bytes than this.
    static constexpr qsizetype enrollmentPushLimit = 2048;
    static constexpr Clock::Duration proofWait = std::chrono::seconds(45);
    static constexpr Clock::Duration proofPoll = std::chrono::milliseconds(200);
    // A grant must expire within this many seconds.
    static constexpr qint64 longestGrant = 2678400;

    explicit ManagedRelayService(Options options);
    ~ManagedRelayService();
    ManagedRelayService(const ManagedRelayService &) = delete;
    ManagedRelayService &operator=(const ManagedRelayService &) = delete;

    // The process's instance: the built-in relay and the user's keyring.
    static ManagedRelayService &shared();

    // Proves the device token to the relay (unless the relay already trusts it) and creates the
    // grant that lets the host key address the push identity named by recipientKeyID. Starting an
    // enrollment with another token makes the running ones of the old token fail as cancelled.
    QCoro::Task<ManagedRelayGrant> enroll(QUuid grantID, QString token, QString environment, QByteArray hostKey,
        QString recipientKeyID, CancellationToken cancel = {});
    // Revokes a grant; fails unless the relay confirms.
    QCoro::Task<void> revoke(QUuid grantID, CancellationToken cancel = {});

    // The enrollment challenge a push's user info carries, when it is readable and small enough.
    static std::optional<RelayEnrollmentChallenge> challenge(const JSONValue &userInfo);
    // Opens a pushed challenge into its proof for the waiting enrollment it names. A challenge of
    // no waiting enrollment, of a superseded token, or that does not open is dropped.
    QCoro::Task<void> accept(RelayEnrollmentChallenge challenge);

    // The stored relay identity, created and stored on first use.
    QCoro::Task<RelayDeviceIdentity> deviceIdentity(CancellationToken cancel = {});

    // Enrollments still running.
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    struct Pending
    {
        QString token;
        std::optional<QString> proof;
    };

    QCoro::Task<JSONValue> send(QString method, QString path, std::optional<JSONObject> body,
        RelayDeviceIdentity identity, CancellationToken cancel);
    QCoro::Task<ManagedRelayGrant> runEnrollment(QUuid challengeID, QUuid grantID, QString token, QString environment,
        QByteArray hostKey, QString recipientKeyID, RelayDeviceIdentity identity, CancellationToken cancel);
    QCoro::Task<QString> awaitProof(QUuid challengeID, QString token, CancellationToken cancel);
    // Fails as cancelled unless enrollments of this token may go on.
    void checkCurrent(const QString &token) const;

    Options m_options;
    // Owned, and gone with the application object when the process-wide instance outlives it.
    QPointer<QNetworkAccessManager> m_network;
    QHash<QUuid, Pending> m_pending;
    std::optional<QString> m_currentToken;
};
