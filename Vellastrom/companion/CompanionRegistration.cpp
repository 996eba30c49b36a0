// The companion model's push device registration: the registration pass, the relay grant bound
// to the device, its revocation, and turning notifications on and off.
#include "companion/CompanionModel.h"
#include "companion/DeviceRemoval.h"

#include "api/DashboardServer.h"
#include "async/Clock.h"
#include "companion/ManagedRelayError.h"
#include "companion/ManagedRelayService.h"
#include "companion/PushDecryptionIdentity.h"
#include "companion/PushPermissionError.h"
#include "errors/CancelledError.h"
#include "identity/PushIdentityStore.h"
#include "model/JSONValue.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the merged list in mergeSessions, where the sessions passed in come before the stored
// ones. With 3 new sessions and 1000 different stored ones, the last 3 stored ones are dropped.
constexpr qsizetype storedSessionLimit = 1000;
// How often turnOffNotifications looks whether a running registration pass has ended.
constexpr auto registeringPoll = 50ms;

// Also serves as a mark: finishPendingRemoval clears an error only when it starts with this text,
// so errors from other causes stay visible.
const QString removalPendingPrefix = u"Turning notifications off on Voderi is pending. "_s;

QString relayErrorText(ManagedRelayError::Kind kind)
{
    return ManagedRelayError(kind).message();
}

// All or nothing: if the text does not parse or a single entry does not decode, the whole stored
// list counts as empty.
QList<PushSubscription> decodeSubscriptions(const QVariant &stored)
{
    QList<PushSubscription> list;
    try {
        const JSONValue json = JSONValue::parse(stored.toByteArray());
        for (const JSONValue &entry : json.array())
            list.append(PushSubscription::fromJson(entry));
    } catch (const std::exception &) {
        return {};
    }
    return list;
}

// Gives the sessions one fixed order, so that the same set arriving in another order still equals
// the last registration and is not sent again.
bool sessionOrder(const PushSubscription &left, const PushSubscription &right)
{
    if (left.profileID != right.profileID)
        return left.profileID < right.profileID;
    return left.sessionID < right.sessionID;
}

} // namespace

// The relay, the identities and most callbacks may be unset and are tested before use. The now
// callback is called untested by a registration pass, so it has to be callable by then.
void CompanionModel::setPushServices(PushServices services)
{
    m_push = std::move(services);
}

bool CompanionModel::needsPlainHttpConfirmation() const
{
    return QUrl(m_client->connection().serverURL).scheme().compare(u"http"_s, Qt::CaseInsensitive) == 0;
}

// Joins the given sessions with those stored for this account, stores the result and returns it.
// The first occurrence of a duplicate wins, and the given sessions keep their place at the front.
QList<PushSubscription> CompanionModel::mergeSessions(
    const QList<PushSubscription> &subscriptions, const QString &accountID)
{
    // The account is part of the key, so sessions registered under one account are not sent for
    // another.
    const QString sessionsKey = key(u".sessions.") + accountID;
    QList<PushSubscription> merged;
    QSet<PushSubscription> seen;
    for (const PushSubscription &entry : subscriptions + decodeSubscriptions(m_defaults->value(sessionsKey))) {
        if (!seen.contains(entry)) {
            seen.insert(entry);
            merged.append(entry);
        }
    }
    // Cutting happens at the end, which is where the previously stored sessions are.
    if (merged.size() > storedSessionLimit)
        merged.resize(storedSessionLimit);
    JSONArray encoded;
    for (const PushSubscription &entry : merged)
        encoded.append(entry.toJson());
    m_defaults->setValue(sessionsKey, JSONValue(encoded).toJson());
    return merged;
}

// Forgets the registration locally and moves the current grant to the revocation queue. Nothing is
// sent here; flushPendingRemovals does that. The grant enters the queue before its own key is
// removed, so its id is on record throughout, and a second call adds nothing.
void CompanionModel::dropRegistration()
{
    QStringList revocations = m_defaults->value(key(u".grantRevocations")).toStringList();
    const QString grantID = m_defaults->value(key(u".grantID")).toString();
    if (!grantID.isEmpty() && !revocations.contains(grantID))
        revocations.append(grantID);
    m_defaults->setValue(key(u".grantRevocations"), revocations);
    m_defaults->remove(key(u".grantID"));
    m_defaults->remove(key(u".grantBinding"));
    m_lastRegistration.reset();
    setDeviceRegistered(false);
}

// Revokes the queued grants one after another. The first failure ends the run without an error
// message, and that grant and those after it stay queued for the next pass. Entries that are not
// UUIDs are passed over and stay in the queue.
QCoro::Task<void> CompanionModel::flushPendingRemovals()
{
    const CancellationToken alive = m_lifetime.token();
    ManagedRelayService *relay = m_push.relay;
    if (!relay || !m_persist)
        co_return;
    const QStringList snapshot = m_defaults->value(key(u".grantRevocations")).toStringList();
    // Copied because the loop does not check the model's lifetime after each wait: a revocation
    // that succeeded is struck off through these copies, without touching the model.
    const auto defaults = m_defaults;
    const QString queueKey = key(u".grantRevocations");
    for (const QString &entry : snapshot) {
        const auto grantID = parseUuidText(entry);
        if (!grantID)
            continue;
        const Attempt<void> revoked = co_await attempt(relay->revoke(*grantID, alive));
        if (revoked.failure)
            co_return;
        // Read again after the wait, since dropRegistration may have queued another grant
        // meanwhile; writing back the snapshot would lose it.
        QStringList queue = defaults->value(queueKey).toStringList();
        queue.removeAll(entry);
        defaults->setValue(queueKey, queue);
    }
}

// Lets one pass run at a time. A call during a running pass returns at once, and its subscriptions
// are neither merged nor stored.
QCoro::Task<void> CompanionModel::registerDevice(QList<PushSubscription> subscriptions)
{
    if (m_isRegistering || !m_persist)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    setRegistering(true);
    co_await runRegistration(std::move(subscriptions), alive);
    // Once the lifetime token is cancelled the model is not touched any more, so the flag is left
    // as it is.
    if (!alive.isCancelled())
        setRegistering(false);
}

// Carries out a device removal that was marked but not completed. True means nothing is owed any
// more and the pass may go on; false ends the pass, with the marker still set unless the removal
// completed.
QCoro::Task<bool> CompanionModel::finishPendingRemoval(CancellationToken alive)
{
    if (!m_defaults->value(key(u".removeRegistration")).toBool())
        co_return true;
    const auto client = m_client;
    const Attempt<void> removed = co_await attempt(client->removeCompanionDevice(m_deviceID, alive));
    if (alive.isCancelled())
        co_return false;
    if (removed.failure) {
        // A cancelled request is no news to the user, so it ends the pass without a message.
        if (!isCancellation(removed.failure))
            setNotificationError(removalPendingPrefix + failureMessage(removed.failure));
        co_return false;
    }
    // Without this reset, a later pass with equal values would take the removed device for
    // registered and skip it.
    m_lastRegistration.reset();
    setDeviceRegistered(false);
    // The marker goes only once the identities are gone too, so that a failed deletion is tried
    // again by the next pass.
    if (const auto identities = m_push.identities) {
        const Attempt<void> deleted = co_await attempt(identities->removeIdentities(m_connectionID, alive));
        if (alive.isCancelled())
            co_return false;
        if (deleted.failure) {
            setNotificationError(removalPendingPrefix + failureMessage(deleted.failure));
            co_return false;
        }
    }
    m_defaults->setValue(key(u".removeRegistration"), false);
    // What an earlier pass said of the removal is over.
    if (m_notificationError && m_notificationError->startsWith(removalPendingPrefix))
        setNotificationError(std::nullopt);
    co_return true;
}

QCoro::Task<void> CompanionModel::turnOffForPushService(QString failure, CancellationToken alive)
{
    // Without a push service no push can reach this computer: notifications go off, the device
    // the companion knows (by an endpoint that is dead now) is removed, and the failure says why.
    setNotificationsOn(false);
    // Set before the first wait, so that a removal interrupted later is taken up by the next pass.
    m_defaults->setValue(key(u".removeRegistration"), true);
    dropRegistration();
    co_await flushPendingRemovals();
    if (alive.isCancelled())
        co_return;
    co_await finishPendingRemoval(alive);
    // Comes last because finishPendingRemoval may set or clear the error itself. A removal that
    // failed is still retried, since its marker remains.
    if (!alive.isCancelled())
        setNotificationError(std::move(failure));
}

// One registration pass. It first settles what is owed (revocations, then a device removal), then
// builds the registration, enrolls the grant with the relay and only then tells the companion. The
// owed work comes before the test for enabled notifications, so a pass started after switching off
// still performs it. After each wait the lifetime is checked before the model is used again.
QCoro::Task<void> CompanionModel::runRegistration(QList<PushSubscription> subscriptions, CancellationToken alive)
{
    co_await flushPendingRemovals();
    if (alive.isCancelled() || !m_capabilities)
        co_return;
    if (!co_await finishPendingRemoval(alive))
        co_return;
    if (!m_notificationsEnabled)
        co_return;
    // No token and no failure means that there is nothing to register yet: the pass ends quietly
    // and notifications stay on.
    const std::optional<QString> token = m_push.deviceToken ? m_push.deviceToken() : std::nullopt;
    if (!token) {
        if (const auto failure
            = m_push.pushServiceFailure ? m_push.pushServiceFailure(m_turnedOnAfter) : std::nullopt) {
            co_await turnOffForPushService(*failure, alive);
            co_return;
        }
    }
    if (!token || !m_push.relay || !m_push.identities || !m_capabilities)
        co_return;
    // Copied so that the whole pass works with one state, even if the member is replaced during a
    // wait.
    const CompanionCapabilities capabilities = *m_capabilities;
    if (capabilities.pushEncryption != QString(PushDecryptionIdentity::algorithm) || !capabilities.pushRelay
        || !capabilities.pushRelay->isSupported()) {
        setNotificationError(relayErrorText(ManagedRelayError::Kind::pluginUpdateRequired));
        co_return;
    }
    const auto identities = m_push.identities;
    const Attempt<PushDecryptionIdentity> identity
        = co_await attempt(identities->identity(capabilities, m_connectionID, m_deviceID, alive));
    if (alive.isCancelled())
        co_return;
    if (identity.failure) {
        if (!isCancellation(identity.failure))
            setNotificationError(failureMessage(identity.failure));
        co_return;
    }
    // Merging stores the sessions before the relay is asked, so they are kept for the next pass
    // even if this one fails.
    QList<PushSubscription> sessions = mergeSessions(subscriptions, capabilities.accountID);
    std::sort(sessions.begin(), sessions.end(), sessionOrder);
    QString keyID;
    try {
        keyID = identity.value->keyID();
    } catch (const std::exception &) {
        keyID.clear();
    }
    const bool reportsPlatform = capabilities.desktopActivity && capabilities.desktopActivity->isSupported();
    // The last value is the current hour, a whole-number division: second 7199 gives 1 and second
    // 7200 gives 2. An unchanged registration is therefore skipped within the same hour and sent
    // again once the hour has changed.
    const Registration registration{*token, sessions, capabilities.serverID, capabilities.accountID, keyID,
        reportsPlatform, m_push.now().toSecsSinceEpoch() / 3600};
    if (m_lastRegistration == registration)
        co_return;
    if (!capabilities.pushSigningKey) {
        setNotificationError(relayErrorText(ManagedRelayError::Kind::invalidResponse));
        co_return;
    }

    // A grant belongs to one server, account and encryption key. When one of them changes, the old
    // grant goes to the revocation queue and a new id is made below.
    const QString binding = uuidText(capabilities.serverID) + u':' + capabilities.accountID + u':' + keyID;
    if (m_defaults->value(key(u".grantBinding")).toString() != binding || !m_defaults->contains(key(u".grantBinding")))
        dropRegistration();
    // A retry with the same binding reuses the stored id, so repeated failures do not pile up
    // grants.
    const QUuid grantID = parseUuidText(m_defaults->value(key(u".grantID")).toString()).value_or(QUuid::createUuid());
    // Stored before the relay is asked: if the answer is lost, the grant that may exist there can
    // still be revoked by its id.
    m_defaults->setValue(key(u".grantID"), uuidText(grantID));
    m_defaults->setValue(key(u".grantBinding"), binding);

    ManagedRelayService *relay = m_push.relay;
    const Attempt<ManagedRelayGrant> grant = co_await attempt(
        relay->enroll(grantID, *token, m_push.environment, *capabilities.pushSigningKey, keyID, alive));
    if (alive.isCancelled())
        co_return;
    if (grant.failure) {
        if (!isCancellation(grant.failure))
            setNotificationError(failureMessage(grant.failure));
        co_return;
    }
    // Notifications were turned off while the relay waited for the proof.
    if (!m_notificationsEnabled) {
        // The relay has just issued this grant, so it is queued and revoked at once, before the
        // companion learns of it.
        dropRegistration();
        co_await flushPendingRemovals();
        co_return;
    }
    QByteArray encryptionKey;
    try {
        encryptionKey = identity.value->publicKey();
    } catch (const std::exception &) {
        setNotificationError(failureMessage(std::current_exception()));
        co_return;
    }
    const auto client = m_client;
    const Attempt<void> registered = co_await attempt(
        client->registerCompanionDevice(m_deviceID, grantID, sessions, encryptionKey, reportsPlatform, alive));
    if (alive.isCancelled())
        co_return;
    if (registered.failure) {
        if (!isCancellation(registered.failure))
            setNotificationError(failureMessage(registered.failure));
        co_return;
    }
    // Recorded only after the companion has accepted, so that a pass that failed earlier is not
    // mistaken for a finished one.
    m_lastRegistration = registration;
    setDeviceRegistered(true);
    setNotificationError(std::nullopt);
}

// Switching off records the removal, deletes the identities and lets a pass do the remote work.
// Switching on sets the flag first, asks for permission and takes the flag back if that fails.
// Plain http without confirmation returns before anything is changed.
QCoro::Task<void> CompanionModel::setNotificationsEnabled(
    bool enabled, QList<PushSubscription> subscriptions, bool plainHttpConfirmed)
{
    if (!m_persist)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    if (!enabled) {
        setNotificationError(std::nullopt);
        setNotificationsOn(false);
        m_defaults->setValue(key(u".removeRegistration"), true);
        dropRegistration();
        if (const auto identities = m_push.identities) {
            const Attempt<void> deleted = co_await attempt(identities->removeIdentities(m_connectionID, alive));
            if (alive.isCancelled())
                co_return;
            if (deleted.failure)
                setNotificationError(failureMessage(deleted.failure));
        }
        // With notifications off, this pass stops after the revocations and the device removal. If
        // another pass is running the call does nothing, and the marker keeps the removal for a
        // later one.
        co_await registerDevice({});
        co_return;
    }
    // Over plain http the companion's signing key is trusted on first use: someone on the network
    // could pair a key of their own. The user accepts that explicitly.
    if (needsPlainHttpConfirmation() && !plainHttpConfirmed)
        co_return;
    setNotificationError(std::nullopt);
    setNotificationsOn(true);
    // Taken before permission is asked, so that pushServiceFailure can later be given the value
    // from the moment of switching on.
    m_turnedOnAfter = m_push.pushServiceRegistrations ? m_push.pushServiceRegistrations() : 0;
    std::exception_ptr failure;
    if (m_push.authorize) {
        // The copy keeps the callable alive while its coroutine is suspended, even if the push
        // services are replaced meanwhile.
        const auto authorize = m_push.authorize;
        const Attempt<bool> granted = co_await attempt(authorize());
        if (alive.isCancelled())
            co_return;
        failure = granted.failure;
        if (!failure) {
            // Runs whether or not permission was granted, before the answer is acted on.
            if (const auto refresh = m_push.refresh) {
                co_await refresh();
                if (alive.isCancelled())
                    co_return;
            }
            if (*granted.value) {
                co_await registerDevice(std::move(subscriptions));
                co_return;
            }
            failure = std::make_exception_ptr(PushPermissionError());
        }
    } else {
        failure = std::make_exception_ptr(PushPermissionError());
    }
    if (isCancellation(failure))
        co_return;
    setNotificationsOn(false);
    setNotificationError(failureMessage(failure));
}

// Unlike the switch in setNotificationsEnabled, this lets a failed identity or device removal out
// as an exception. The marker is cleared at the very end, so a later pass resumes after a failure
// at any step.
QCoro::Task<void> CompanionModel::turnOffNotifications()
{
    if (!m_persist)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    if (!m_notificationsEnabled && !m_deviceRegistered && !m_defaults->value(key(u".removeRegistration")).toBool())
        co_return;
    setNotificationsOn(false);
    m_defaults->setValue(key(u".removeRegistration"), true);
    const std::shared_ptr<Clock> clock = m_push.clock ? m_push.clock : Clock::system();
    // A running pass could still register the device after it was removed here, so its end is
    // awaited first.
    while (m_isRegistering) {
        co_await clock->sleep(registeringPoll, alive);
        if (alive.isCancelled())
            throw CancelledError();
    }
    dropRegistration();
    const auto identities = m_push.identities;
    if (identities) {
        co_await identities->removeIdentities(m_connectionID, alive);
        if (alive.isCancelled())
            throw CancelledError();
    }
    // A failed revocation does not stop the removal; the grant just stays queued.
    co_await flushPendingRemovals();
    if (alive.isCancelled())
        throw CancelledError();
    const auto client = m_client;
    co_await client->removeCompanionDevice(m_deviceID, alive);
    if (alive.isCancelled())
        throw CancelledError();
    if (identities) {
        co_await identities->removeIdentities(m_connectionID, alive);
        if (alive.isCancelled())
            throw CancelledError();
    }
    m_lastRegistration.reset();
    setDeviceRegistered(false);
    m_defaults->setValue(key(u".removeRegistration"), false);
}

// Hands the remote work over as a record instead of doing it, and returns nothing when no work is
// left. The id, server address and queue time of the record are not filled in here.
QCoro::Task<std::optional<DeviceRemoval>> CompanionModel::releaseDevice()
{
    if (!m_persist)
        co_return std::nullopt;
    const CancellationToken alive = m_lifetime.token();
    // Read before the flag is switched off below, which would otherwise hide that the device may
    // be registered.
    const bool removeDevice
        = m_notificationsEnabled || m_deviceRegistered || m_defaults->value(key(u".removeRegistration")).toBool();
    setNotificationsOn(false);
    // A registration pass still running stores nothing more: the model retires with the
    // connection, which ends the pass.
    dropRegistration();
    DeviceRemoval removal;
    removal.deviceID = m_deviceID;
    removal.removeDevice = removeDevice;
    // Read after dropRegistration, so the current grant is among them.
    removal.grantIDs = m_defaults->value(key(u".grantRevocations")).toStringList();
    // The removal takes these over.
    m_defaults->remove(key(u".grantRevocations"));
    m_defaults->setValue(key(u".removeRegistration"), false);
    if (const auto identities = m_push.identities) {
        // The result is ignored: a failed deletion does not hold up the release.
        co_await attempt(identities->removeIdentities(m_connectionID, alive));
        if (alive.isCancelled())
            throw CancelledError();
    }
    if (removal.isDone())
        co_return std::nullopt;
    co_return removal;
}

// The setting is written even when the flag already has the value; the signal is sent only for a
// change.
void CompanionModel::setNotificationsOn(bool enabled)
{
    m_defaults->setValue(key(u".notifications"), enabled);
    if (m_notificationsEnabled == enabled)
        return;
    m_notificationsEnabled = enabled;
    Q_EMIT notificationsEnabledChanged();
}

void CompanionModel::setDeviceRegistered(bool registered)
{
    if (m_deviceRegistered == registered)
        return;
    m_deviceRegistered = registered;
    Q_EMIT deviceRegisteredChanged();
}

// This flag is what keeps registerDevice to one pass and what turnOffNotifications waits for.
void CompanionModel::setRegistering(bool registering)
{
    if (m_isRegistering == registering)
        return;
    m_isRegistering = registering;
    Q_EMIT isRegisteringChanged();
}

void CompanionModel::setNotificationError(std::optional<QString> error)
{
    if (m_notificationError == error)
        return;
    m_notificationError = std::move(error);
    Q_EMIT notificationErrorChanged();
}
