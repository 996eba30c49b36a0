// Push device registration of the companion model against voderi-sim's companion and relay over
// loopback: the grant bound to the device, the companion's pushes through it, the hourly resend, the stored sessions,
// an account change, turning off while the relay waits for its proof, the revocation queue, the permission and the
// plain-http confirmation, and removal from a server that cannot be reached.
#include "CompanionFixture.h"
#include "PushEndpoint.h"
#include "ScriptedSecretItems.h"
#include "SimRelay.h"

#include "companion/ManagedRelayService.h"
#include "companion/PushDecryptionIdentity.h"
#include "companion/PushEncryptionError.h"
#include "companion/PushPermissionError.h"
#include "companion/PushProtocolSettings.h"
#include "identity/PushIdentityStore.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray devicesPath = "/api/plugins/vellastrom/devices";

// Joins the base fixture's companion model to a real relay client, an endpoint that plays the
// device behind the token, and a push identity store on a scripted keyring. Tests steer it by
// assigning `now`, `deviceToken` or `permission` between passes. The callbacks given to the model
// capture `this`, so the object has to stay where it was constructed.
struct RegistrationFixture : CompanionFixture
{
    // The model's time (the relay client signs with the real one).
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 3600 * 3600 + 60, Qt::UTC);
    std::unique_ptr<ManagedRelayService> relayClient;
    std::unique_ptr<PushEndpoint> endpoint;
    // Kept apart from the keyring given to the relay client in the constructor, so the records
    // counted through `identities` are push identities and not the relay client's own device
    // identity.
    std::shared_ptr<ScriptedSecretItems> identityKeyring = std::make_shared<ScriptedSecretItems>();
    std::shared_ptr<PushIdentityStore> identities
        = std::make_shared<PushIdentityStore>(identityKeyring, u"tests.push"_s);
    std::optional<QString> deviceToken;
    // Three answers to the permission request: true grants it, false refuses it, and an empty
    // optional makes the request itself throw.
    std::optional<bool> permission = true;

    RegistrationFixture()
    {
        ManagedRelayService::Options options{sim.sim->relayUrl(), std::make_shared<ScriptedSecretItems>()};
        // The endpoint is built from the relay client and supplies the first token, so the client
        // comes first. As `endpoint` is declared after `relayClient`, it is also destroyed before
        // it.
        relayClient = std::make_unique<ManagedRelayService>(options);
        endpoint = std::make_unique<PushEndpoint>(*relayClient);
        deviceToken = endpoint->token();
        install();
        runTask(companion->refreshCapabilities());
    }

    void install()
    {
        CompanionModel::PushServices services;
        services.relay = relayClient.get();
        services.identities = identities;
        // Token, permission and time go in as callbacks instead of values. A test can therefore
        // assign the field after setup and the next pass sees the change without another
        // `install()`.
        services.deviceToken = [this] { return deviceToken; };
        services.environment = u"sandbox"_s;
        services.refresh = []() -> QCoro::Task<void> { co_return; };
        services.authorize = [this]() -> QCoro::Task<bool> {
            if (!permission)
                throw PushPermissionError();
            co_return *permission;
        };
        services.now = [this] { return now; };
        services.clock = clock;
        companion->setPushServices(std::move(services));
    }

    SimRelay &relay() { return sim.sim->relay(); }

    // Passes true as the last argument, which confirms the plain-http connection. Without it the
    // switch stays off against this server, as plainHttpNeedsConfirmation() shows.
    QCoro::Task<void> turnOn(QList<PushSubscription> sessions = {})
    {
        return companion->setNotificationsEnabled(true, std::move(sessions), true);
    }

    int registrations() const { return requests("PUT", devicesPath + '/' + uuidText(companion->deviceID()).toUtf8()); }

    JSONValue registeredBody() { return plugin().devices().value(uuidText(companion->deviceID())); }

    QString grantID() const { return defaults->value(key(u".grantID"_s)).toString(); }
    QStringList revocations() const { return defaults->value(key(u".grantRevocations"_s)).toStringList(); }

    // Seeds the session list in the form the model itself reads: JSON text of an array, under a
    // key ending in the account ID. Each account thus has a list of its own.
    void storeSessions(const QString &accountID, const QList<PushSubscription> &sessions)
    {
        JSONArray array;
        for (const PushSubscription &session : sessions)
            array.append(session.toJson());
        defaults->setValue(key(u".sessions."_s + accountID), JSONValue(array).toJson());
    }

    QList<PushSubscription> storedSessions(const QString &accountID) const
    {
        QList<PushSubscription> list;
        for (const JSONValue &entry :
            JSONValue::parse(defaults->value(key(u".sessions."_s + accountID)).toByteArray()).array())
            list.append(PushSubscription::fromJson(entry));
        return list;
    }

    // The sessions in the body the simulated plugin holds for this device, in the order they were
    // sent. That order is the reverse of the stored one, so the two lists are compared separately.
    QList<PushSubscription> sentSessions()
    {
        QList<PushSubscription> list;
        for (const JSONValue &entry : registeredBody()[u"sessions"].array())
            list.append(PushSubscription::fromJson(entry));
        return list;
    }
};

PushSubscription session(const QString &profile, const QString &id)
{
    return PushSubscription{profile, id};
}

// The HTTP status of a push POSTed to the relay through a grant, signed by the key; -1 without a
// reply.
int postThroughGrant(RegistrationFixture &f, const Ed25519PrivateKey &key, const QString &grantID,
    const JSONValue &body, bool alterSignedBody)
{
    // The signature covers this path without the relay URL's own path. The prefix is added only to
    // the request URL below; signing the joined path would not match what the relay checks.
    const QString path = u"/v2/grants/"_s + grantID + u"/pushes"_s;
    QByteArray bytes = body.toJson();
    const auto headers = SimRelay::signedHeaders(key, "POST", path, bytes);
    // Changed after signing, so the headers still belong to the old bytes. Both words have 11
    // characters, so the body keeps its length and stays valid JSON, and only the signature check
    // can object.
    if (alterSignedBody)
        bytes.replace("reply_ready", "test_push__");
    QUrl url = f.sim.sim->relayUrl();
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager network;
    // Declared after the manager, so the reply is destroyed first, while its manager still exists.
    const std::unique_ptr<QNetworkReply> reply(network.post(request, bytes));
    if (!spinUntil([&] { return reply->isFinished(); }))
        return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a `_data` partner once per row. Each
// run builds a new fixture, so no grant, stored setting or request count carries over from one to
// the next.
class CompanionRegistrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registersWithRelayAndCompanionOncePerHour();
    void companionPushesReachTheDeviceThroughItsGrant();
    void relayRefusesPushesOutsideAGrant_data();
    void relayRefusesPushesOutsideAGrant();
    void sessionsMergeNewestFirstUpToTheLimit();
    void accountChangeRevokesTheOldGrantAndMakesANewOne();
    void turningOffWhileTheRelayWaitsSendsNoRegistration();
    void revocationQueueStopsAtTheFirstFailureAndResumes();
    void refusedPermissionTurnsTheSwitchOff_data();
    void refusedPermissionTurnsTheSwitchOff();
    void plainHttpNeedsConfirmation();
    void unsupportedRelayAsksForAPluginUpdate();
    void turningOffRemovesDeviceGrantAndIdentities();
    void removalFromAnUnreachableServerStaysPending();
};

void CompanionRegistrationTest::registersWithRelayAndCompanionOncePerHour()
{
    RegistrationFixture f;
    runTask(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    // Comparing against the text "none" makes a failed run print the registration error itself,
    // which a plain check for an empty optional would hide.
    QCOMPARE(f.companion->notificationError().value_or(u"none"_s), u"none"_s);
    QVERIFY(f.companion->notificationsEnabled());
    QVERIFY(f.companion->deviceRegistered());
    QCOMPARE(f.registrations(), 1);
    QCOMPARE(f.relay().challengePushes(), 1);

    // The companion sends through the grant, which binds its signing key to this identity.
    const QString grantID = f.grantID();
    QVERIFY(parseUuidText(grantID));
    const JSONValue body = f.registeredBody();
    // The relay keys its grants by lowercase ID, and the same form goes to the companion. The
    // stored ID is therefore lowered before it is compared or looked up.
    QCOMPARE(body[u"relay_grant_id"].string(), grantID.toLower());
    const auto grant = f.relay().grants().value(grantID.toLower());
    QCOMPARE(grant.deviceToken, *f.deviceToken);
    // Both keys are decoded before comparing, so what has to agree is the key bytes and not the
    // way their base64 text is written.
    QCOMPARE(QByteArray::fromBase64(grant.hostKey.toLatin1()),
        QByteArray::fromBase64(f.plugin().capabilities()[u"push_signing_key"].string()->toLatin1()));
    const QByteArray publicKey = QByteArray::fromBase64(body[u"encryption"][u"public_key"].string()->toLatin1());
    // The recipient key ID is the SHA-256 of the raw public key in lowercase hex, 64 characters.
    // Computing it here from the key the companion received shows that the grant and the
    // registration name the same identity.
    QCOMPARE(grant.recipientKeyID,
        QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(body[u"platform"].string(), QString::fromLatin1(PushProtocolSettings::devicePlatform));
    // The binding is server ID, account ID and recipient key ID joined by colons. It records what
    // the stored grant was made for; accountChangeRevokesTheOldGrantAndMakesANewOne() changes the
    // middle part and gets another grant.
    QCOMPARE(f.defaults->value(f.key(u".grantBinding"_s)).toString(),
        uuidText(*f.companion->serverID()) + u':' + f.plugin().capabilities()[u"account_id"].string().value() + u':'
            + grant.recipientKeyID);

    // Passes of the same hour send nothing; the next hour sends the same registration again,
    // enrolling first with the same grant (the proven token needs no second proof).
    runTask(f.companion->registerDevice({session(u"coder"_s, u"s1"_s)}));
    // The fixture's time starts 60 seconds into an hour. Adding 3000 gives 3060, still the same
    // hour, so the count stays at 1; the 600 added next give 3660, past the 3600 of the hour
    // boundary, and the count becomes 2.
    f.now = f.now.addSecs(3000);
    runTask(f.companion->registerDevice({session(u"coder"_s, u"s1"_s)}));
    QCOMPARE(f.registrations(), 1);
    f.now = f.now.addSecs(600);
    runTask(f.companion->registerDevice({session(u"coder"_s, u"s1"_s)}));
    QCOMPARE(f.registrations(), 2);
    QCOMPARE(f.grantID(), grantID);
    QCOMPARE(f.relay().challengePushes(), 1);
    QCOMPARE(f.relay().grants().size(), 1);

    // A new token makes the next pass register again.
    f.deviceToken = f.endpoint->token() + u"/2"_s;
    runTask(f.companion->registerDevice({}));
    QCOMPARE(f.registrations(), 3);
    // The hour has not changed since the second registration, so the token alone caused the third
    // one. The grant keeps its ID and now points to the new token.
    QCOMPARE(f.relay().grants().value(grantID.toLower()).deviceToken, *f.deviceToken);
}

void CompanionRegistrationTest::companionPushesReachTheDeviceThroughItsGrant()
{
    RegistrationFixture f;
    runTask(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    QVERIFY(f.companion->deviceRegistered());

    SimPushEvent event;
    event.profileID = u"coder"_s;
    event.sessionID = u"s1"_s;
    // Markup and ampersands are in the text on purpose: the opened preview has to equal this one
    // exactly, so escaping or stripping anywhere on the way would fail the last comparison.
    event.preview = PushNotificationPreview{u"<b>Coder</b> & co"_s, u"Q&A <img src=x>"_s};
    const std::unique_ptr<QNetworkReply> reply(f.plugin().sendPush(uuidText(f.companion->deviceID()), event));
    QVERIFY(reply);
    QVERIFY(spinUntil([&] { return reply->isFinished(); }));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
    // The relay's 202 says that it accepted the push, not that the device has it, so arrival needs
    // a wait of its own. The challenge pushed during enrollment is not counted in `pushes` or in
    // deliveredPushes().
    QVERIFY(spinUntil([&] { return f.endpoint->pushes.size() == 1; }));
    QCOMPARE(f.relay().deliveredPushes(), 1);

    // What arrived is sealed for this device's identity and signed by the companion.
    const DecryptedPushNotification opened = runTask(f.identities->openNotification(f.endpoint->pushes.first()));
    QCOMPARE(opened.destination.sessionID, u"s1"_s);
    QCOMPARE(opened.destination.deviceID, f.companion->deviceID());
    QCOMPARE(opened.preview, event.preview);
}

void CompanionRegistrationTest::relayRefusesPushesOutsideAGrant_data()
{
    QTest::addColumn<QString>("grant");
    QTest::addColumn<bool>("byCompanion");
    QTest::addColumn<bool>("toRecipient");
    QTest::addColumn<bool>("alterSignedBody");
    QTest::addColumn<int>("status");
    // The row that succeeds; each later row departs from it in one respect. A revoked grant
    // answers 404 just like one that never existed. A valid signature the grant does not allow
    // gives 403, and a signature that does not fit the body gives 401.
    QTest::newRow("granted") << u"granted"_s << true << true << false << 202;
    QTest::newRow("unknown grant") << u"unknown"_s << true << true << false << 404;
    QTest::newRow("revoked grant") << u"revoked"_s << true << true << false << 404;
    QTest::newRow("another key") << u"granted"_s << false << true << false << 403;
    QTest::newRow("another recipient") << u"granted"_s << true << false << false << 403;
    QTest::newRow("body changed after signing") << u"granted"_s << true << true << true << 401;
}

void CompanionRegistrationTest::relayRefusesPushesOutsideAGrant()
{
    QFETCH(QString, grant);
    QFETCH(bool, byCompanion);
    QFETCH(bool, toRecipient);
    QFETCH(bool, alterSignedBody);
    QFETCH(int, status);
    RegistrationFixture f;
    runTask(f.turnOn());
    QVERIFY(f.companion->deviceRegistered());
    QString grantID = f.grantID().toLower();
    // Read while `grantID` still names the live grant. After the ID is replaced or the grant
    // revoked, the lookup would no longer find the recipient, and those rows would differ from the
    // first in two respects.
    const QString recipient = f.relay().grants().value(grantID).recipientKeyID;
    if (grant == u"unknown")
        grantID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (grant == u"revoked")
        runTask(f.relayClient->revoke(*parseUuidText(grantID)));

    const Ed25519PrivateKey otherKey = Ed25519PrivateKey::generate();
    // The wrong recipient has the 64-character form of a real key ID, so the push is refused for
    // naming another recipient and not for a malformed field.
    const JSONValue body = JSONObject{{u"recipient_key_id"_s, toRecipient ? recipient : QString(64, u'b')},
        {u"user_info"_s, JSONObject{{u"kind"_s, u"reply_ready"_s}}}};
    QCOMPARE(
        postThroughGrant(f, byCompanion ? f.plugin().signingKey() : otherKey, grantID, body, alterSignedBody), status);
    // The relay answers once it has started the delivery or refused it.
    QCOMPARE(f.relay().deliveredPushes(), status == 202 ? 1 : 0);
    if (status == 202)
        QVERIFY(spinUntil([&] { return f.endpoint->pushes.size() == 1; }));
}

void CompanionRegistrationTest::sessionsMergeNewestFirstUpToTheLimit()
{
    RegistrationFixture f;
    const QString account = f.plugin().capabilities()[u"account_id"].string().value();
    const auto a = session(u"writer"_s, u"a"_s);
    const auto b = session(u"coder"_s, u"b"_s);
    const auto c = session(u"coder"_s, u"a"_s);
    // Stored {a, c} merged with the new {a, b} gives {a, b, c}: the new sessions first in their
    // given order, then the stored ones not already listed. The plugin gets the same list
    // reversed. `a` and `c` share the ID "a" but differ in profile, so they count as two sessions.
    f.storeSessions(account, {a, c});
    runTask(f.turnOn({a, b}));
    QVERIFY(f.companion->deviceRegistered());
    QCOMPARE(f.storedSessions(account), (QList<PushSubscription>{a, b, c}));
    QCOMPARE(f.sentSessions(), (QList<PushSubscription>{c, b, a}));

    QList<PushSubscription> full;
    // Fills the list to its limit with s0000 to s0999. One newer session would make 1001 entries,
    // so the oldest, index 999, drops out and index 998 becomes the last.
    for (int index = 0; index < 1000; ++index)
        full.append(session(u"p"_s, u"s%1"_s.arg(index, 4, 10, QChar(u'0'))));
    f.storeSessions(account, full);
    const auto newest = session(u"p"_s, u"new"_s);
    runTask(f.companion->registerDevice({newest}));
    const QList<PushSubscription> stored = f.storedSessions(account);
    QCOMPARE(stored.size(), 1000);
    QCOMPARE(stored.first(), newest);
    QCOMPARE(stored.last(), full.at(998));
    // Time has not moved since the first registration, so a changed session list is sent without
    // waiting for the next hour.
    QCOMPARE(f.sentSessions().size(), 1000);
}

void CompanionRegistrationTest::accountChangeRevokesTheOldGrantAndMakesANewOne()
{
    RegistrationFixture f;
    runTask(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    const QString oldGrant = f.grantID();
    QVERIFY(f.relay().grants().contains(oldGrant.toLower()));

    // The identity was made for the old account: it goes with the account change.
    f.editCapabilities(u"account_id"_s, JSONValue(u"another-account"_s));
    runTask(f.companion->refreshCapabilities());
    runTask(f.companion->registerDevice({}));
    // The pass does not replace the old account's identity by itself. It stops with this error
    // until the identities of the connection are removed, and only then does the next pass make a
    // new identity and grant.
    QCOMPARE(
        f.companion->notificationError(), PushEncryptionError(PushEncryptionError::Kind::identityChanged).message());
    runTask(f.identities->removeIdentities(f.connectionID));
    runTask(f.companion->registerDevice({}));
    QVERIFY(f.companion->deviceRegistered());
    const QString newGrant = f.grantID();
    QVERIFY(newGrant != oldGrant);
    QCOMPARE(f.registeredBody()[u"relay_grant_id"].string(), newGrant.toLower());
    // The new account's sessions start empty; the old grant is queued, then revoked by the next
    // pass's flush.
    QCOMPARE(f.sentSessions(), QList<PushSubscription>());
    QCOMPARE(f.revocations(), QStringList{oldGrant});
    runTask(f.companion->registerDevice({}));
    QCOMPARE(f.revocations(), QStringList());
    QVERIFY(!f.relay().grants().contains(oldGrant.toLower()));
    QVERIFY(f.relay().grants().contains(newGrant.toLower()));
}

void CompanionRegistrationTest::turningOffWhileTheRelayWaitsSendsNoRegistration()
{
    RegistrationFixture f;
    // The endpoint keeps the pushed proof back, which leaves the registration suspended in the
    // middle of its enrollment until release().
    f.endpoint->hold = true;
    StartedTask<void> on(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    QTRY_COMPARE(f.endpoint->held.size(), 1);
    QVERIFY(f.companion->isRegistering());

    runTask(f.companion->setNotificationsEnabled(false, {}));
    QVERIFY(!f.companion->notificationsEnabled());
    // Released only after turning off has run to its end, so the enrollment completes into a model
    // that is already off. result() would rethrow a failure, so the overtaken call also has to end
    // without an exception.
    f.endpoint->release();
    on.result();
    QVERIFY(!f.companion->isRegistering());
    QCOMPARE(f.registrations(), 0);
    QVERIFY(!f.companion->deviceRegistered());
    // The grant the relay made meanwhile is revoked again.
    QCOMPARE(f.relay().grants().size(), 0);
    // An empty queue together with no grant at the relay means that the revocation was carried
    // out, not merely noted for a later pass.
    QCOMPARE(f.revocations(), QStringList());
}

void CompanionRegistrationTest::revocationQueueStopsAtTheFirstFailureAndResumes()
{
    RegistrationFixture f;
    const QString first = uuidText(QUuid::createUuid());
    const QString second = uuidText(QUuid::createUuid());
    const QString third = uuidText(QUuid::createUuid());
    f.defaults->setValue(f.key(u".grantRevocations"_s), QStringList{first, u"not a grant"_s, second, third});
    // Fails the DELETE of the second grant once. The first pass revokes `first`, passes over the
    // malformed entry and stops at `second`, so `third` is not asked for. The second pass finds
    // the fault used up and revokes both. The malformed entry stays in the queue and does not
    // block those behind it.
    f.server().injectFault(SimFault::withStatus(503), 1, u"relay/v2/grants/"_s + second.toLower(), "DELETE");

    runTask(f.companion->flushPendingRemovals());
    QCOMPARE(f.revocations(), (QStringList{u"not a grant"_s, second, third}));
    QCOMPARE(f.requests("DELETE", "/relay/v2/grants/" + third.toLower().toUtf8()), 0);

    runTask(f.companion->flushPendingRemovals());
    QCOMPARE(f.revocations(), QStringList{u"not a grant"_s});
}

void CompanionRegistrationTest::refusedPermissionTurnsTheSwitchOff_data()
{
    QTest::addColumn<std::optional<bool>>("permission");
    // A refusal and a request that throws have to end alike: switch off, the same message, and
    // nothing sent.
    QTest::newRow("refused") << std::optional<bool>(false);
    QTest::newRow("request failed") << std::optional<bool>();
}

void CompanionRegistrationTest::refusedPermissionTurnsTheSwitchOff()
{
    QFETCH(std::optional<bool>, permission);
    RegistrationFixture f;
    f.permission = permission;
    runTask(f.turnOn());
    QVERIFY(!f.companion->notificationsEnabled());
    QCOMPARE(f.defaults->value(f.key(u".notifications"_s)).toBool(), false);
    QCOMPARE(f.companion->notificationError(), PushPermissionError().message());
    QCOMPARE(f.registrations(), 0);
    // No challenge was pushed and no device was sent, so permission is settled before the relay or
    // the companion hears of this device.
    QCOMPARE(f.relay().challengePushes(), 0);
}

void CompanionRegistrationTest::plainHttpNeedsConfirmation()
{
    RegistrationFixture f;
    QVERIFY(f.companion->needsPlainHttpConfirmation());
    // Leaving out the last argument means not confirmed. The call ends without an exception, and
    // both the live switch and the saved one stay off.
    runTask(f.companion->setNotificationsEnabled(true, {}));
    QVERIFY(!f.companion->notificationsEnabled());
    QCOMPARE(f.defaults->value(f.key(u".notifications"_s)).toBool(), false);
    QCOMPARE(f.registrations(), 0);
    runTask(f.companion->setNotificationsEnabled(true, {}, true));
    QVERIFY(f.companion->deviceRegistered());
}

void CompanionRegistrationTest::unsupportedRelayAsksForAPluginUpdate()
{
    RegistrationFixture f;
    // Drops the `push_relay` field from the capabilities. Unlike a refused permission this leaves
    // the switch on and only sets the message, and the missing field is noticed before any request
    // for a proof.
    f.editCapabilities(u"push_relay"_s, std::nullopt);
    runTask(f.companion->refreshCapabilities());
    runTask(f.turnOn());
    QVERIFY(f.companion->notificationsEnabled());
    QCOMPARE(
        f.companion->notificationError(), u"Update the Vellastrom plugin to set up notifications automatically."_s);
    QCOMPARE(f.registrations(), 0);
    QCOMPARE(f.relay().challengePushes(), 0);
}

void CompanionRegistrationTest::turningOffRemovesDeviceGrantAndIdentities()
{
    RegistrationFixture f;
    runTask(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    QVERIFY(f.companion->deviceRegistered());
    QCOMPARE(runTask(f.identities->records()).records.size(), 1);

    runTask(f.companion->setNotificationsEnabled(false, {}));
    QCOMPARE(f.companion->notificationError(), std::nullopt);
    QVERIFY(!f.companion->notificationsEnabled());
    QVERIFY(!f.companion->deviceRegistered());
    // Turning off has to clear every place that enabling filled: the plugin's device entry, the
    // relay's grant, the identities in the keyring and the stored grant ID. The flag for a pending
    // removal must be down as well.
    QVERIFY(f.plugin().devices().isEmpty());
    QCOMPARE(f.relay().grants().size(), 0);
    QCOMPARE(runTask(f.identities->records()).records.size(), 0);
    QCOMPARE(f.defaults->value(f.key(u".removeRegistration"_s)).toBool(), false);
    QCOMPARE(f.grantID(), QString());

    // Off with nothing pending: nothing is sent.
    const int before = f.requests("DELETE", devicesPath + '/' + uuidText(f.companion->deviceID()).toUtf8());
    runTask(f.companion->turnOffNotifications());
    QCOMPARE(f.requests("DELETE", devicesPath + '/' + uuidText(f.companion->deviceID()).toUtf8()), before);
}

void CompanionRegistrationTest::removalFromAnUnreachableServerStaysPending()
{
    RegistrationFixture f;
    runTask(f.turnOn({session(u"coder"_s, u"s1"_s)}));
    const QString grantID = f.grantID();
    // Makes the plugin's device removal fail while the relay, whose paths do not match, keeps
    // working. The limit of three outlasts the direct call and the pass after it; clearFaults()
    // drops whatever is left.
    f.server().injectFault(SimFault::withStatus(503), 3, u"api/plugins/vellastrom/devices"_s, "DELETE");

    bool failed = false;
    try {
        // Called directly, turning off throws to its caller. A later registerDevice() that meets
        // the same failure reports it through notificationError() instead.
        runTask(f.companion->turnOffNotifications());
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    // The saved flag is what the next pass goes by: while it is set, registerDevice() works on the
    // removal and does not register the device again.
    QCOMPARE(f.defaults->value(f.key(u".removeRegistration"_s)).toBool(), true);
    // The grant is revoked before the companion is asked.
    QVERIFY(!f.relay().grants().contains(grantID.toLower()));

    // The next pass tries again and says so while it fails, then finishes the removal.
    runTask(f.companion->registerDevice({}));
    // Only the fixed beginning is compared, since the rest of the message depends on the failure.
    QVERIFY(f.companion->notificationError().value_or(QString()).startsWith(
        u"Turning notifications off on Voderi is pending. "_s));
    f.server().clearFaults();
    runTask(f.companion->registerDevice({}));
    QCOMPARE(f.defaults->value(f.key(u".removeRegistration"_s)).toBool(), false);
    QCOMPARE(f.companion->notificationError(), std::nullopt);
    QVERIFY(f.plugin().devices().isEmpty());
    QCOMPARE(runTask(f.identities->records()).records.size(), 0);
}

// The moc file included below holds the meta-object code of the test class. It is needed because a
// Q_OBJECT class is defined in this source file; without it the program would not link.
QTEST_MAIN(CompanionRegistrationTest)
#include "tst_companionregistration.moc"
