/*
 * Checks the companion plugin calls of DashboardServer: the requests they send, the replies they
 * accept and the errors they raise. Each test starts from the fresh simulator and server made by
 * init. A test either lets the simulated companion answer and then reads its state or the logged
 * request, or injects a fault that replaces one reply on a matching path. The outcome helper
 * condenses a finished task into a short text, so data rows can name success, a decoding error or
 * a refused value in the same column.
 */
#include "JsonEdit.h"
#include "Outcome.h"
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimFixture.h"
#include "companion/AvatarMutation.h"
#include "companion/AvatarSyncState.h"
#include "companion/CompanionCapabilities.h"
#include "companion/CompanionUpdateReceipt.h"
#include "companion/ManagedRelayError.h"
#include "companion/PushProtocolSettings.h"
#include "companion/PushSubscription.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QUuid deviceID = QUuid::fromString(u"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"_s);
// Given in upper case here, while the registration body is expected to carry it in lower case;
// device ids keep upper case in paths.
const QUuid grantID = QUuid::fromString(u"ABCDEF01-2345-4678-9ABC-DEF012345678"_s);
const QString devicePath = u"/api/plugins/vellastrom/devices/0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"_s;
const QByteArray publicKey(32, '\x07');

// "ok", "json" for a reply that does not decode, or the outcome's text (Outcome.h).
template <typename T> QString outcome(QCoro::Task<T> task)
{
    // Holds the running task; result() waits for it and rethrows what it threw, which the handlers
    // below sort.
    StartedTask<T> started(std::move(task));
    try {
        started.result();
    } catch (const JsonError &) {
        // This handler must stand before the general one, which would otherwise turn a decoding
        // error into the text of outcomeText.
        return u"json"_s;
    } catch (...) {
        return outcomeText(std::current_exception());
    }
    return u"ok"_s;
}

// Only the colour varies, so two of these appearances are equal exactly when their colours are.
BotAppearance appearance(const QString &color)
{
    return BotAppearance(u"leaf.fill"_s, color, std::nullopt, std::nullopt, ChickAvatar::classic);
}

// The order matters: the registration test compares the sessions in the body as an array.
QList<PushSubscription> subscriptions()
{
    return {{u"coder"_s, u"s1"_s}, {u"writer"_s, u"s9"_s}};
}

JSONValue bodyOf(const HttpRequest &request)
{
    return JSONValue::parse(request.body);
}

// Tests for null, not for empty. A default QByteArray gives no value, which the rows use for an
// absent member, while the JSON text "" in quotes gives an empty string as the value.
std::optional<JSONValue> editValue(const QByteArray &text)
{
    return text.isNull() ? std::nullopt : std::optional(JSONValue::parse(text));
}

} // namespace

// The companion plugin's endpoints and the plugin installer, against voderi-sim.
class CompanionEndpointsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void capabilities_data();
    void capabilities();
    void unauthorizedResetsTheSignIn();
    void avatarList_data();
    void avatarList();
    void avatarSaveFollowsRevisions();
    void avatarSaveChecksTheAnswer_data();
    void avatarSaveChecksTheAnswer();
    void avatarConflictReachesTheSyncState();
    void avatarOfAProfileIDWithASlash();
    void deviceRegistrationByToken();
    void deviceRegistrationByRelayGrant_data();
    void deviceRegistrationByRelayGrant();
    void deviceRemoval();
    void activitySequenceBounds_data();
    void activitySequenceBounds();
    void activityReplyIsChecked_data();
    void activityReplyIsChecked();
    void installErrors_data();
    void installErrors();
    void installAndReinstall();
    void updateAndItsStatus();
    void updateReceiptIsChecked();
    void enabling();
    void enableReplyReading_data();
    void enableReplyReading();

private:
    // The reference points into the simulator owned by m_fixture, so it must not be kept past
    // cleanup.
    SimCompanion &companion() const { return m_fixture->sim->companion(); }
    SimServer &sim() const { return *m_fixture->sim; }

    std::unique_ptr<SimFixture> m_fixture;
    std::shared_ptr<DashboardServer> m_server;
};

// Qt Test calls this before each test function and again for each data row, so faults, revisions
// and logged requests do not leak from one row into the next.
void CompanionEndpointsTest::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_server = m_fixture->server();
}

// The order matters. The server is closed first, and draining the events lets work still queued by
// the close run while both objects exist. The fixture goes last because the server talks to its
// simulator.
void CompanionEndpointsTest::cleanup()
{
    m_server->close();
    drainEvents();
    m_server.reset();
    m_fixture.reset();
}

// Two kinds of refusal are kept apart. A value of the right type that the client cannot work with,
// such as protocol 2 or an empty account_id, means an unsupported server. A value of the wrong
// type, such as "yes" for avatar_sync, fails while decoding.
void CompanionEndpointsTest::capabilities_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("outcome");
    const QString unsupported = u"voderi: "_s + VoderiError(VoderiError::Kind::unsupportedServer).message();
    QTest::newRow("current plugin") << "version" << QByteArray(R"("1.0.0")") << "ok";
    // The whole mac_activity member may be absent, but once present it needs its lease_seconds, as
    // the last row shows. The slash in that row's path steps into the nested object.
    QTest::newRow("older plugin without extras") << "mac_activity" << QByteArray() << "ok";
    QTest::newRow("protocol 2") << "protocol" << QByteArray("2") << unsupported;
    QTest::newRow("avatar sync off") << "avatar_sync" << QByteArray("false") << unsupported;
    QTest::newRow("negative revision") << "avatar_revision" << QByteArray("-1") << unsupported;
    QTest::newRow("empty account") << "account_id" << QByteArray(R"("")") << unsupported;
    QTest::newRow("avatar sync as text") << "avatar_sync" << QByteArray(R"("yes")") << "json";
    QTest::newRow("activity without lease") << "mac_activity/lease_seconds" << QByteArray() << "json";
}

void CompanionEndpointsTest::capabilities()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QString, outcome);
    companion().capabilities() = withMember(companion().capabilities(), path, editValue(value));
    // The leading :: picks the helper function, since the fetched local variable has the same
    // name.
    QCOMPARE(::outcome(m_server->companionCapabilities()), outcome);
    if (outcome == u"ok")
        QCOMPARE(
            runTask(m_server->companionCapabilities()), CompanionCapabilities::fromJson(companion().capabilities()));
    const auto request = sim().requestsTo("GET", "/api/plugins/vellastrom/capabilities").value(0);
    QVERIFY(request.query.isEmpty() && request.body.isEmpty());

    // Without the plugin the route itself is unknown, so the caller sees the plain 404 and not the
    // error for an unsupported server.
    companion().setInstalled(false);
    QCOMPARE(::outcome(m_server->companionCapabilities()), u"server 404: Not Found"_s);
}

// Counts sign-ins by their requests to /api/auth/me. The first call makes one; the injected 401
// reaches the caller and drops the sign-in, so the third call has to make the second.
void CompanionEndpointsTest::unauthorizedResetsTheSignIn()
{
    runTask(m_server->companionCapabilities());
    sim().injectFault(SimFault::unauthorized(), 1, u"api/plugins/vellastrom/avatars"_s);
    QVERIFY(outcome(m_server->companionAvatars()).startsWith(u"server 401"));
    runTask(m_server->companionAvatars());
    QCOMPARE(sim().requestCount("GET", "/api/auth/me"), 2);
}

// A reply that decodes but breaks a rule gives invalidResponse, and one with the wrong shape gives
// json. The count is read only in the rows that succeed.
void CompanionEndpointsTest::avatarList_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("count");
    const QByteArray avatar = R"({"revision":1,"appearance":{"symbol":"sparkles"}})";
    QTest::newRow("empty") << QByteArray(R"({"protocol":1,"avatars":{}})") << "ok" << 0;
    // The second key holds a slash, which is an ordinary character in a profile id.
    QTest::newRow("two") << (R"({"protocol":1,"avatars":{"a":)" + avatar + R"(,"b/c":)" + avatar + "}}") << "ok" << 2;
    QTest::newRow("protocol 2") << QByteArray(R"({"protocol":2,"avatars":{}})") << "invalidResponse" << 0;
    // Saved avatars start at revision 1, so 0 is refused. The empty appearance object is not what
    // fails here, or the outcome would be json.
    QTest::newRow("revision 0") << QByteArray(R"({"protocol":1,"avatars":{"a":{"revision":0,"appearance":{}}}})")
                                << "invalidResponse" << 0;
    QTest::newRow("avatar without appearance")
        << QByteArray(R"({"protocol":1,"avatars":{"a":{"revision":3}}})") << "json" << 0;
    QTest::newRow("avatars as array") << QByteArray(R"({"protocol":1,"avatars":[]})") << "json" << 0;
}

void CompanionEndpointsTest::avatarList()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(int, count);
    // Status 200 makes sure that the content of the reply, not its status, decides the outcome.
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/avatars"_s);
    if (outcome != u"ok") {
        QCOMPARE(::outcome(m_server->companionAvatars()), outcome);
        return;
    }
    const auto avatars = runTask(m_server->companionAvatars());
    QCOMPARE(avatars.size(), count);
    for (const RemoteAvatar &avatar : avatars)
        QCOMPARE(avatar.appearance.symbol, u"sparkles"_s);
}

// Follows one avatar from nothing to revision 2. Each change names the revision it was based on,
// and the companion stores it one higher: 0 gives 1, then 1 gives 2.
void CompanionEndpointsTest::avatarSaveFollowsRevisions()
{
    const AvatarMutation first(QUuid::createUuid(), 0, appearance(u"teal"_s));
    const RemoteAvatar saved = runTask(m_server->saveCompanionAvatar(u"coder"_s, first));
    QCOMPARE(saved, (RemoteAvatar{1, appearance(u"teal"_s)}));

    const auto request = sim().requestsTo("PUT", "/api/plugins/vellastrom/avatars/coder").value(0);
    // The mutation's own id travels as request_id, and its base revision as expected_revision.
    QCOMPARE(bodyOf(request),
        JSONValue(JSONObject{{u"expected_revision"_s, 0}, {u"request_id"_s, uuidText(first.id())},
            {u"appearance"_s, first.appearance().toJson()}}));
    QVERIFY(request.query.isEmpty());

    const AvatarMutation second(QUuid::createUuid(), 1, appearance(u"pink"_s));
    QCOMPARE(runTask(m_server->saveCompanionAvatar(u"coder"_s, second)).revision, 2);
    QCOMPARE(
        runTask(m_server->companionAvatars()), (QMap<QString, RemoteAvatar>{{u"coder"_s, {2, appearance(u"pink"_s)}}}));

    // A change based on a revision the companion has moved past is a conflict.
    const AvatarMutation stale(QUuid::createUuid(), 1, appearance(u"brown"_s));
    // The stale change still names revision 1 while the companion holds 2, so it must fail and not
    // overwrite the pink icon.
    const auto error = errorOf<VoderiError>(m_server->saveCompanionAvatar(u"coder"_s, stale));
    QVERIFY(error && error->isServer(409));
    QCOMPARE(error->message(), u"Voderi (409): avatar_revision_conflict"_s);
}

// The change is based on revision 4 and asks for teal, so only revision 5 with teal confirms it.
// Revision 6 would mean that another change came between, and 4 that nothing was stored.
void CompanionEndpointsTest::avatarSaveChecksTheAnswer_data()
{
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("next revision, same appearance") << 5 << "teal"
                                                    << "ok";
    QTest::newRow("a revision further") << 6 << "teal"
                                        << "invalidResponse";
    QTest::newRow("same revision") << 4 << "teal"
                                   << "invalidResponse";
    QTest::newRow("next revision, another colour") << 5 << "blue"
                                                   << "invalidResponse";
}

void CompanionEndpointsTest::avatarSaveChecksTheAnswer()
{
    QFETCH(int, revision);
    QFETCH(QString, color);
    QFETCH(QString, outcome);
    const RemoteAvatar answer{revision, appearance(color)};
    sim().injectFault(SimFault::withStatus(200, answer.toJson().toJson()), 1, u"api/plugins/vellastrom/avatars/"_s);
    // The base revision 4 and the colour here are what the data rows are measured against.
    const AvatarMutation change(QUuid::createUuid(), 4, appearance(u"teal"_s));
    QCOMPARE(::outcome(m_server->saveCompanionAvatar(u"coder"_s, change)), outcome);
}

void CompanionEndpointsTest::avatarConflictReachesTheSyncState()
{
    // Another device saved first: the upload conflicts, and the fresh list records the conflict.
    companion().avatars().insert(u"coder"_s, RemoteAvatar{3, appearance(u"pink"_s)}.toJson());
    AvatarSyncState state;
    // Learns revision 3 from the companion, so the local save that follows is based on it.
    state.reconcile(runTask(m_server->companionAvatars()));
    state.save(appearance(u"teal"_s), u"coder"_s, std::nullopt);
    // Moves the companion to revision 4 behind the state's back; the pending change still expects
    // 3.
    companion().avatars().insert(u"coder"_s, RemoteAvatar{4, appearance(u"brown"_s)}.toJson());
    const AvatarMutation change = state.pending().value(u"coder"_s);
    QVERIFY(errorOf<VoderiError>(m_server->saveCompanionAvatar(u"coder"_s, change))->isServer(409));
    // The failed upload alone tells the state nothing. Only this second reconcile, which meets
    // revision 4 with a change based on 3 pending, records the conflict.
    state.reconcile(runTask(m_server->companionAvatars()));
    QCOMPARE(state.conflicts().value(u"coder"_s), (RemoteAvatar{4, appearance(u"brown"_s)}));

    // Keeping the local icon re-bases it, and the next upload goes through.
    state.keepLocal(u"coder"_s);
    // The pending change must be read again: the copy taken earlier still names revision 3 and
    // would conflict once more.
    const AvatarMutation rebased = state.pending().value(u"coder"_s);
    const RemoteAvatar saved = runTask(m_server->saveCompanionAvatar(u"coder"_s, rebased));
    // Passes the uploaded mutation along with the answer, so the state can tell which pending
    // change was confirmed.
    state.acknowledge(saved, u"coder"_s, rebased);
    QVERIFY(state.pending().isEmpty() && state.conflicts().isEmpty());
    // The re-based change expected 4, so the companion stored it as 5.
    QCOMPARE(state.revisions().value(u"coder"_s), 5);
}

// The id must stay one path segment. Unescaped, the slash would split it and the question mark
// would begin a query, so they are sent as %2F and %3F, and the space as %20.
void CompanionEndpointsTest::avatarOfAProfileIDWithASlash()
{
    const AvatarMutation change(QUuid::createUuid(), 0, appearance(u"teal"_s));
    runTask(m_server->saveCompanionAvatar(u"team/bot ?"_s, change));
    QCOMPARE(sim().requestCount("PUT", "/api/plugins/vellastrom/avatars/team%2Fbot%20%3F"), 1);
    // The simulator files the avatar under the decoded id, so the escaping is undone exactly once.
    QVERIFY(companion().avatars().contains(u"team/bot ?"_s));
    QVERIFY(runTask(m_server->companionAvatars()).contains(u"team/bot ?"_s));
    // A component that would climb the path is refused before anything is sent.
    sim().clearRequests();
    // The log was emptied just before, because the requests of the earlier calls would otherwise
    // hide whether this one sent anything.
    const auto error = errorOf<VoderiError>(m_server->saveCompanionAvatar(u".."_s, change));
    QVERIFY(error && error->is(VoderiError::Kind::invalidURL));
    QVERIFY(sim().requests().isEmpty());
}

// Registers with a push token and an environment. The last argument is true here and the body then
// names the platform; the relay test passes false and expects none.
void CompanionEndpointsTest::deviceRegistrationByToken()
{
    runTask(m_server->registerCompanionDevice(
        deviceID, u"apns-token"_s, u"production"_s, subscriptions(), publicKey, true));
    const auto request = sim().requestsTo("PUT", devicePath.toUtf8()).value(0);
    // The whole body is compared, so a member too many fails as well. The key travels as base64
    // text beside the encryption version.
    QCOMPARE(bodyOf(request),
        JSONValue(JSONObject{{u"device_token"_s, u"apns-token"_s}, {u"environment"_s, u"production"_s},
            {u"sessions"_s,
                JSONArray{JSONObject{{u"profile_id"_s, u"coder"_s}, {u"session_id"_s, u"s1"_s}},
                    JSONObject{{u"profile_id"_s, u"writer"_s}, {u"session_id"_s, u"s9"_s}}}},
            {u"encryption"_s,
                JSONObject{{u"version"_s, 2}, {u"public_key"_s, QString::fromLatin1(publicKey.toBase64())}}},
            {u"platform"_s, QString::fromLatin1(PushProtocolSettings::devicePlatform)}}));
    QVERIFY(companion().devices().contains(uuidText(deviceID)));

    // This form needs only "registered".
    sim().injectFault(SimFault::withStatus(200, R"({"registered":true})"), 1, u"api/plugins/vellastrom/devices"_s);
    QCOMPARE(outcome(m_server->registerCompanionDevice(deviceID, u"t"_s, u"sandbox"_s, {}, publicKey, false)), u"ok"_s);
    // The text "true" does not count as the boolean, so the registration is refused.
    sim().injectFault(SimFault::withStatus(200, R"({"registered":"true"})"), 1, u"api/plugins/vellastrom/devices"_s);
    QCOMPARE(outcome(m_server->registerCompanionDevice(deviceID, u"t"_s, u"sandbox"_s, {}, publicKey, false)),
        u"invalidResponse"_s);
}

// An empty reply means that no fault is injected and the simulated companion answers itself. The
// other rows show that a relay registration needs both registered and delivery_configured to be
// true, where the token form needs the first only.
void CompanionEndpointsTest::deviceRegistrationByRelayGrant_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("simulated companion") << QByteArray() << true;
    QTest::newRow("delivery missing") << QByteArray(R"({"registered":true})") << false;
    QTest::newRow("delivery not configured")
        << QByteArray(R"({"registered":true,"delivery_configured":false})") << false;
    QTest::newRow("not registered") << QByteArray(R"({"registered":false,"delivery_configured":true})") << false;
}

void CompanionEndpointsTest::deviceRegistrationByRelayGrant()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, succeeds);
    if (!reply.isNull())
        sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/devices"_s);
    // The task is run by hand instead of through outcome because the kind of the ManagedRelayError
    // is checked.
    StartedTask<void> registration(
        m_server->registerCompanionDevice(deviceID, grantID, subscriptions(), publicKey, false));
    if (succeeds) {
        registration.result();
    } else {
        try {
            registration.result();
            QFAIL("the registration succeeded");
        } catch (const ManagedRelayError &error) {
            QCOMPARE(error.kind(), ManagedRelayError::Kind::invalidResponse);
        }
    }
    // Reached in the failing rows too: the request is the same whether or not its reply is
    // accepted.
    const JSONValue body = bodyOf(sim().requestsTo("PUT", devicePath.toUtf8()).value(0));
    QCOMPARE(body[u"relay_grant_id"], JSONValue(u"abcdef01-2345-4678-9abc-def012345678"_s));
    QVERIFY(!body.object().contains(u"platform"));
    // A grant takes the place of the token and its environment, so neither may be sent beside it.
    QVERIFY(!body.object().contains(u"device_token") && !body.object().contains(u"environment"));
    QCOMPARE(body[u"sessions"].array().size(), 2);
}

// Registers first, so that an empty device list afterwards is the work of the DELETE.
void CompanionEndpointsTest::deviceRemoval()
{
    runTask(m_server->registerCompanionDevice(deviceID, grantID, subscriptions(), publicKey, true));
    runTask(m_server->removeCompanionDevice(deviceID));
    QCOMPARE(sim().requestCount("DELETE", devicePath.toUtf8()), 1);
    QVERIFY(companion().devices().isEmpty());
    // Any successful reply will do, an empty one too.
    sim().injectFault(SimFault::withStatus(204), 1, u"api/plugins/vellastrom/devices"_s);
    runTask(m_server->removeCompanionDevice(deviceID));
}

// Valid sequences run from 1 to 2^53 - 1, the range in which a JSON number read as a double still
// keeps each integer apart from its neighbours.
void CompanionEndpointsTest::activitySequenceBounds_data()
{
    QTest::addColumn<qint64>("sequence");
    QTest::addColumn<bool>("sent");
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("-1") << qint64(-1) << false;
    QTest::newRow("1") << qint64(1) << true;
    QTest::newRow("2^53 - 1") << qint64(9007199254740991) << true;
    QTest::newRow("2^53") << qint64(9007199254740992) << false;
}

void CompanionEndpointsTest::activitySequenceBounds()
{
    QFETCH(qint64, sequence);
    QFETCH(bool, sent);
    // A new id per row gives the companion no earlier sequence to compare with, so even 1 counts
    // as rising.
    const QUuid client = QUuid::createUuid();
    const QByteArray path = "/api/plugins/vellastrom/activity/" + uuidText(client).toUtf8();
    QCOMPARE(
        outcome(m_server->setCompanionDesktopActivity(client, sequence, true)), sent ? u"ok"_s : u"invalidResponse"_s);
    QCOMPARE(sim().requestCount("PUT", path), sent ? 1 : 0);
    if (!sent) {
        // No request at all, not even one for a sign-in: the range is checked before anything else
        // happens.
        QVERIFY(sim().requests().isEmpty());
        return;
    }
    const auto request = sim().requestsTo("PUT", path).value(0);
    // The body is parsed for the flag, but the sequence is searched in the raw text below, because
    // parsing would hide how the number was written.
    QCOMPARE(bodyOf(request)[u"active"], JSONValue(true));
    // Written exactly, without an exponent.
    QVERIFY(request.body.contains("\"sequence\":" + QByteArray::number(sequence)));
    // The companion refuses a report that does not rise.
    QCOMPARE(outcome(m_server->setCompanionDesktopActivity(client, sequence, false)), u"server 409: stale_sequence"_s);
}

// The reply must repeat the sequence 7 and the state false with their types and grant a lease of
// exactly 45 seconds. Unlike in the avatar list, a wrong type or an empty body gives
// invalidResponse here, not json.
void CompanionEndpointsTest::activityReplyIsChecked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("echo") << QByteArray(R"({"sequence":7,"active":false,"lease_seconds":45})") << "ok";
    QTest::newRow("lease of 30 seconds") << QByteArray(R"({"sequence":7,"active":false,"lease_seconds":30})")
                                         << "invalidResponse";
    QTest::newRow("opposite state") << QByteArray(R"({"sequence":7,"active":true,"lease_seconds":45})")
                                    << "invalidResponse";
    QTest::newRow("other sequence") << QByteArray(R"({"sequence":8,"active":false,"lease_seconds":45})")
                                    << "invalidResponse";
    QTest::newRow("sequence as text") << QByteArray(R"({"sequence":"7","active":false,"lease_seconds":45})")
                                      << "invalidResponse";
    QTest::newRow("state as number") << QByteArray(R"({"sequence":7,"active":0,"lease_seconds":45})")
                                     << "invalidResponse";
    QTest::newRow("no lease") << QByteArray(R"({"sequence":7,"active":false})") << "invalidResponse";
    QTest::newRow("empty reply") << QByteArray() << "invalidResponse";
}

void CompanionEndpointsTest::activityReplyIsChecked()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    // The path stops before the client id, which is made up at random in the call below.
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/activity"_s);
    QCOMPARE(::outcome(m_server->setCompanionDesktopActivity(QUuid::createUuid(), 7, false)), outcome);
}

// The text shown is error if that is a string, else message, else the fixed sentence. An object
// under error therefore falls through to "Clone failed". Only an object whose ok is the boolean
// true counts as installed.
void CompanionEndpointsTest::installErrors_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    const QString fixed = u"Voderi could not install the plugin. Review it in the dashboard."_s;
    QTest::newRow("message") << QByteArray(R"({"ok":false,"message":"Clone failed"})") << "Clone failed";
    QTest::newRow("error before message")
        << QByteArray(R"({"ok":false,"error":"Bad ref","message":"Clone failed"})") << "Bad ref";
    QTest::newRow("error not text") << QByteArray(R"({"ok":false,"error":{"code":1},"message":"Clone failed"})")
                                    << "Clone failed";
    QTest::newRow("neither") << QByteArray(R"({"ok":false})") << fixed;
    QTest::newRow("ok as text") << QByteArray(R"({"ok":"true"})") << fixed;
    QTest::newRow("no ok") << QByteArray(R"({"error":"Bad ref"})") << "Bad ref";
    // The array is refused although its one entry looks like a success.
    QTest::newRow("array") << QByteArray(R"([{"ok":true}])") << fixed;
    QTest::newRow("text") << QByteArray(R"("installed")") << fixed;
}

void CompanionEndpointsTest::installErrors()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    companion().setInstallReply(JSONValue::parse(reply));
    // Whichever text is picked, the caller meets it as a server error with status 409.
    QCOMPARE(outcome(m_server->installCompanion(u"github.com/brisvel/voderi-vellastrom"_s, u"abc123"_s, true)),
        u"server 409: "_s + message);
}

// Walks through a first install, a refused repeat and a forced one. The last argument is sent as
// force; enable is sent as true without the caller asking.
void CompanionEndpointsTest::installAndReinstall()
{
    companion().setInstalled(false);
    const QString repository = u"github.com/brisvel/voderi-vellastrom"_s;
    runTask(m_server->installCompanion(repository, u"abc123"_s, false));
    QVERIFY(companion().isInstalled());
    QCOMPARE(companion().installedRevision(), u"abc123"_s);
    QCOMPARE(bodyOf(sim().requestsTo("POST", "/api/dashboard/agent-plugins/install").value(0)),
        JSONValue(JSONObject{
            {u"identifier"_s, repository}, {u"ref"_s, u"abc123"_s}, {u"enable"_s, true}, {u"force"_s, false}}));
    // Throws, and so fails the test, unless the plugin's routes answer after the install.
    runTask(m_server->companionCapabilities());

    QCOMPARE(outcome(m_server->installCompanion(repository, u"def456"_s, false)),
        u"server 409: The plugin is already installed."_s);
    // With force set, the installed plugin is replaced and the recorded revision moves from abc123
    // to def456.
    runTask(m_server->installCompanion(repository, u"def456"_s, true));
    QCOMPARE(companion().installedRevision(), u"def456"_s);
}

// An update is started by one call and followed by another. The caller picks the id, which ties
// the two together: it goes into the first body and then into the path of the status request.
void CompanionEndpointsTest::updateAndItsStatus()
{
    const QUuid id = QUuid::createUuid();
    const CompanionUpdateReceipt started = runTask(m_server->updateCompanionProfile(u"coder"_s, u"abc123"_s, id));
    QCOMPARE(started.state, u"running"_s);
    QCOMPARE(started.requestID, id);
    // The approval of Python dependencies is sent as true although no argument asks for it.
    QCOMPARE(bodyOf(sim().requestsTo("POST", "/api/plugins/vellastrom/updates").value(0)),
        JSONValue(JSONObject{{u"profile_id"_s, u"coder"_s}, {u"revision"_s, u"abc123"_s},
            {u"request_id"_s, uuidText(id)}, {u"approve_python_dependencies"_s, true}}));

    // The simulator reports the update as running at the start and as finished when its status is
    // asked for.
    const CompanionUpdateReceipt done = runTask(m_server->companionUpdateStatus(id, u"coder"_s, u"abc123"_s));
    QCOMPARE(done.state, u"complete"_s);
    QCOMPARE(sim().requestCount("GET", "/api/plugins/vellastrom/updates/" + uuidText(id).toUtf8()), 1);

    // A failed update is a valid receipt; what it means is the caller's business.
    companion().setUpdateFailure(u"pip failed"_s);
    const QUuid second = QUuid::createUuid();
    runTask(m_server->updateCompanionProfile(u"writer"_s, u"abc123"_s, second));
    // Returned, not thrown: a caller that only watches for exceptions would miss this failure and
    // has to look at state.
    const CompanionUpdateReceipt failed = runTask(m_server->companionUpdateStatus(second, u"writer"_s, u"abc123"_s));
    QCOMPARE(failed.state, u"failed"_s);
    QCOMPARE(failed.error, u"pip failed"_s);
}

void CompanionEndpointsTest::updateReceiptIsChecked()
{
    const QUuid id = QUuid::createUuid();
    runTask(m_server->updateCompanionProfile(u"coder"_s, u"abc123"_s, id));
    // The status of another profile's or revision's update is not this update's.
    QCOMPARE(outcome(m_server->companionUpdateStatus(id, u"writer"_s, u"abc123"_s)), u"invalidResponse"_s);
    // The id is right and only the last digit of the revision differs, which is enough to refuse
    // the receipt.
    QCOMPARE(outcome(m_server->companionUpdateStatus(id, u"coder"_s, u"abc124"_s)), u"invalidResponse"_s);
    // An id the companion has never seen is turned down by the server itself, before there is a
    // receipt to compare.
    QCOMPARE(outcome(m_server->companionUpdateStatus(QUuid::createUuid(), u"coder"_s, u"abc123"_s)),
        u"server 404: unknown_update"_s);
    // All members are present, but "x" is no UUID. That already fails while decoding, so the
    // outcome is json and not invalidResponse.
    sim().injectFault(SimFault::withStatus(200,
                          R"({"request_id":"x","profile_id":"coder","revision":"abc123",)"
                          R"("state":"running"})"),
        1, u"api/plugins/vellastrom/updates"_s);
    QCOMPARE(outcome(m_server->updateCompanionProfile(u"coder"_s, u"abc123"_s, id)), u"json"_s);
}

// One failing profile does not stop the others or throw: writer comes back in the list while coder
// and ghost are enabled.
void CompanionEndpointsTest::enabling()
{
    companion().failingProfiles().insert(u"writer"_s);
    const QStringList failed
        = runTask(m_server->enableCompanionProfiles({u"writer"_s, u"coder"_s, u"ghost"_s}, u"abc123"_s, true));
    QCOMPARE(failed, QStringList{u"writer"_s});
    QCOMPARE(companion().enabledProfiles(), (QSet<QString>{u"coder"_s, u"ghost"_s}));
    // The profiles go out in the order given, the failing one included.
    QCOMPARE(bodyOf(sim().requestsTo("POST", "/api/plugins/vellastrom/profiles/enable").value(0)),
        JSONValue(JSONObject{{u"profile_ids"_s, JSONArray{u"writer"_s, u"coder"_s, u"ghost"_s}},
            {u"revision"_s, u"abc123"_s}, {u"update"_s, true}, {u"approve_python_dependencies"_s, true}}));
}

void CompanionEndpointsTest::enableReplyReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("notEnabled");
    // Listed are the entries with a text id whose enabled is not the boolean true: b is false, c
    // has none and d holds the text "true". Left out are a, which is enabled, the entries with no
    // id or the number 5 as id, and the bare "e", which is no object.
    QTest::newRow("mixed entries") << QByteArray(R"({"profiles":[{"profile_id":"a","enabled":true},
        {"profile_id":"b","enabled":false},{"profile_id":"c"},{"enabled":false},
        {"profile_id":"d","enabled":"true"},{"profile_id":5,"enabled":false},"e"]})")
                                   << QStringList{u"b"_s, u"c"_s, u"d"_s};
    // From here on the reply has no usable list of profiles. That counts as nothing to report and
    // not as an error, even when the body is empty.
    QTest::newRow("no profiles") << QByteArray(R"({"ok":true})") << QStringList();
    QTest::newRow("profiles not an array") << QByteArray(R"({"profiles":{"a":false}})") << QStringList();
    QTest::newRow("not an object") << QByteArray(R"([{"profile_id":"a","enabled":false}])") << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void CompanionEndpointsTest::enableReplyReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, notEnabled);
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/profiles/enable"_s);
    // The call asks for a only, yet the first row expects b, c and d: the result is read from the
    // reply and is not matched against the request.
    QCOMPARE(runTask(m_server->enableCompanionProfiles({u"a"_s}, u"r"_s, false)), notEnabled);
}

// Supplies a main with an event loop but no GUI. The class with Q_OBJECT is defined in a .cpp, so
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(CompanionEndpointsTest)
#include "tst_companionendpoints.moc"
