// The relay client against voderi-sim's relay over loopback: enrollment with the proof pushed to
// the device token (an http endpoint the test serves), the "verified" shortcut, the limits on
// replies and grants, superseded and timed-out enrollments, revocation, and reading pushed
// challenges.
#include "PushEndpoint.h"
#include "RunTask.h"
#include "ScriptedSecretItems.h"
#include "SimFixture.h"
#include "SimRelay.h"
#include "TestClock.h"
#include "http/HttpServer.h"

#include "companion/ManagedRelayService.h"

#include "companion/ManagedRelayError.h"
#include "companion/RecordFields.h"
#include "crypto/SecureRandom.h"
#include "errors/CancelledError.h"
#include "errors/JsonError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Paths as the simulated server sees them, with the "/relay" prefix. The client's signatures cover
// the part from "/v2" on.
const QByteArray challengesPath = "/relay/v2/devices/challenges";
const QByteArray grantsPath = "/relay/v2/grants";
// Has the length of a SHA-256 in hex but belongs to no key. Enrollment only carries it into the
// grant, so these tests need no real recipient.
const QString recipientKeyID = QString(64, u'a');

// One relay client against the simulated relay, with an endpoint that receives what the relay
// pushes to the token. `now` stands still for the fixture's whole life, so expiry limits can be
// tested to the half second.
struct RelayFixture
{
    SimFixture sim;
    std::shared_ptr<ScriptedSecretItems> keyring = std::make_shared<ScriptedSecretItems>();
    // Whole seconds and a half, so that a grant's expiry window shows its fraction.
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()).addMSecs(500);
    // Null unless the fixture is built with virtual time. With it the client's waits end only when
    // a test advances this clock, so a timeout of many seconds passes at once; `now` does not move
    // with it.
    std::shared_ptr<TestClock> testClock;
    std::unique_ptr<ManagedRelayService> service;
    std::unique_ptr<PushEndpoint> endpoint;
    QByteArray hostKey = SecureRandom::bytes(32);

    explicit RelayFixture(bool virtualTime = false)
    {
        ManagedRelayService::Options options{sim.sim->relayUrl(), keyring};
        if (virtualTime) {
            testClock = std::make_shared<TestClock>();
            options.clock = testClock;
        }
        options.now = [this] { return now; };
        service = std::make_unique<ManagedRelayService>(options);
        endpoint = std::make_unique<PushEndpoint>(*service);
    }

    SimRelay &relay() { return sim.sim->relay(); }

    // Fixes everything but the grant ID and the token, the two values on which reuse of a proof
    // and superseding depend.
    QCoro::Task<ManagedRelayGrant> enroll(QUuid grantID, const QString &token)
    {
        return service->enroll(grantID, token, u"sandbox"_s, hostKey, recipientKeyID);
    }

    int relayRequests(QByteArrayView method, QByteArrayView path) const { return sim.sim->requestCount(method, path); }
};

// Turns a failure into a short word that a data row can name. The specific types are caught ahead
// of `Error`, so one derived from it still gets its own word; what is left keeps its message,
// which then shows up in the failed comparison.
QString outcomeOf(const std::exception_ptr &failure)
{
    if (!failure)
        return u"ok"_s;
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        return u"cancelled"_s;
    } catch (const ManagedRelayError &error) {
        switch (error.kind()) {
        case ManagedRelayError::Kind::invalidResponse:
            return u"invalidResponse"_s;
        case ManagedRelayError::Kind::unavailable:
            return u"unavailable"_s;
        case ManagedRelayError::Kind::verificationTimedOut:
            return u"verificationTimedOut"_s;
        case ManagedRelayError::Kind::pluginUpdateRequired:
            return u"pluginUpdateRequired"_s;
        }
    } catch (const JsonError &) {
        return u"json"_s;
    } catch (const Error &error) {
        return u"other: "_s + error.message();
    }
    return u"other"_s;
}

// Runs the task to its end and drops its value, so calls with different result types can be
// compared by outcome alone.
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return outcomeOf(std::current_exception());
    }
    return u"ok"_s;
}

// A grant reply, padded with trailing spaces (still JSON) to `size` bytes when given.
QByteArray grantReply(
    QUuid grantID, const QByteArray &hostKey, const QString &recipient, qint64 expiresAt, qsizetype size = 0)
{
    QByteArray body = JSONValue(
        JSONObject{{u"grant_id"_s, grantID.toString(QUuid::WithoutBraces).toLower()},
            {u"host_key"_s, base64String(hostKey)}, {u"recipient_key_id"_s, recipient}, {u"expires_at"_s, expiresAt}})
                          .toJson();
    if (size > body.size())
        body.append(QByteArray(size - body.size(), ' '));
    return body;
}

} // namespace

class ManagedRelayServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enrollsThenTrustsTheProvenToken();
    void proofPushedBeforeTheChallengeReplyIsUsed();
    void relayRefusesUnsignedRequests_data();
    void relayRefusesUnsignedRequests();
    void grantReplies_data();
    void grantReplies();
    void newerTokenSupersedesOlderEnrollments();
    void missingProofTimesOut();
    void revocation();
    void readingEnrollmentPushes_data();
    void readingEnrollmentPushes();
};

void ManagedRelayServiceTest::enrollsThenTrustsTheProvenToken()
{
    RelayFixture fixture;
    const QUuid grantID = QUuid::createUuid();
    const ManagedRelayGrant grant = runTask(fixture.enroll(grantID, fixture.endpoint->token()));
    QCOMPARE(grant.grantID, grantID);
    QCOMPARE(grant.hostKey, fixture.hostKey);
    QCOMPARE(grant.recipientKeyID, recipientKeyID);
    // No enrollment may stay registered as waiting once it has ended. The tests for bad replies,
    // superseding and timeouts check the same after a failure.
    QCOMPARE(fixture.service->pendingCount(), 0);
    // The proof came by push to the token, and every request passed the relay's signature check.
    QCOMPARE(fixture.endpoint->received, 1);
    QCOMPARE(fixture.relay().lastRefusal(), QString());
    QCOMPARE(fixture.relayRequests("POST", challengesPath), 1);
    QCOMPARE(fixture.sim.sim->requestsTo("POST", challengesPath).first().header("Content-Type"),
        QByteArray("application/json"));
    const auto stored = fixture.relay().grants().value(grantID.toString(QUuid::WithoutBraces).toLower());
    QCOMPARE(stored.deviceToken, fixture.endpoint->token());
    QCOMPARE(stored.hostKey, base64String(fixture.hostKey));
    // The device identity was made once and kept in the keyring.
    QCOMPARE(fixture.keyring->items.size(), 1);
    QCOMPARE(fixture.keyring->items.first().attributes.value(u"service"_s), u"co.brisvel.Corvanel.relay-device-v1"_s);
    QCOMPARE(fixture.keyring->items.first().attributes.value(u"account"_s), u"owner"_s);

    // The proven token: the relay says "verified", so neither a push nor a confirmation follows.
    fixture.sim.sim->clearRequests();
    runTask(fixture.enroll(grantID, fixture.endpoint->token()));
    QCOMPARE(fixture.endpoint->received, 1);
    QCOMPARE(fixture.sim.sim->requests().size(), 2);
    QCOMPARE(fixture.relayRequests("POST", grantsPath), 1);
    QCOMPARE(fixture.keyring->items.size(), 1);
}

void ManagedRelayServiceTest::proofPushedBeforeTheChallengeReplyIsUsed()
{
    RelayFixture fixture;
    // The relay pushes at once but answers the challenge later.
    fixture.sim.sim->injectFault(SimFault::delay(400), 1, u"relay/v2/devices/challenges"_s, "POST");
    StartedTask<ManagedRelayGrant> enrollment(fixture.enroll(QUuid::createUuid(), fixture.endpoint->token()));
    QVERIFY(spinUntil([&] { return fixture.endpoint->received == 1; }));
    // Shows that the order really was proof first. The client has to keep that early proof and
    // match it once the reply comes; if it were dropped, the enrollment would go on waiting, as
    // nothing else is pushed.
    QVERIFY(!enrollment.isDone());
    enrollment.result();
    QCOMPARE(fixture.relayRequests("POST", grantsPath), 1);
}

void ManagedRelayServiceTest::relayRefusesUnsignedRequests_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // An empty header name means that no header is changed, and an empty body is the one that was
    // signed. The other rows each alter one thing after the signature was made.
    QTest::newRow("as signed") << QByteArray() << QByteArray() << QByteArray() << 200;
    QTest::newRow("another body") << QByteArray() << QByteArray() << QByteArray("{}") << 401;
    QTest::newRow("ten minutes ago") << QByteArray("X-Vellastrom-Time")
                                     << QByteArray::number(QDateTime::currentSecsSinceEpoch() - 600) << QByteArray()
                                     << 401;
    QTest::newRow("another key") << QByteArray("X-Vellastrom-Key") << base64String(SecureRandom::bytes(32)).toLatin1()
                                 << QByteArray() << 401;
    // A header name with an empty value leaves that header out of the request. The relay answers
    // 415, not 401, so a missing content type is told apart from a bad signature.
    QTest::newRow("no content type") << QByteArray("Content-Type") << QByteArray() << QByteArray() << 415;
}

void ManagedRelayServiceTest::relayRefusesUnsignedRequests()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    RelayFixture fixture;
    const RelayDeviceIdentity identity = runTask(fixture.service->deviceIdentity());
    // A grant ID the relay has never seen is enough, since revoking an unknown grant is answered
    // with 200. No enrollment is needed, and the status depends on the request's headers and body
    // alone.
    const QString path = u"/v2/grants/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Signed over an empty body and a path without the relay URL's prefix. Changes below replace
    // entries in this finished set without signing again.
    auto headers = identity.headers(u"DELETE", path, {}, QDateTime::currentDateTimeUtc(), QUuid::createUuid());
    headers.insert(u"Content-Type"_s, u"application/json"_s);
    if (!header.isEmpty())
        headers.insert(QString::fromLatin1(header), QString::fromLatin1(value));

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(fixture.sim.sim->relayUrl().toString() + path));
    for (auto entry = headers.cbegin(); entry != headers.cend(); ++entry) {
        if (!entry.value().isEmpty())
            request.setRawHeader(entry.key().toLatin1(), entry.value().toLatin1());
    }
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, "DELETE", body));
    QVERIFY(spinUntil([&] { return reply->isFinished(); }));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);

    // The same request id never passes twice.
    if (status == 200) {
        std::unique_ptr<QNetworkReply> replay(network.sendCustomRequest(request, "DELETE", body));
        QVERIFY(spinUntil([&] { return replay->isFinished(); }));
        QCOMPARE(replay->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    }
}

void ManagedRelayServiceTest::grantReplies_data()
{
    QTest::addColumn<int>("status");
    // The expiry in seconds after the fixture's whole second; -1 for a body that is not JSON.
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("sameGrant");
    QTest::addColumn<QString>("outcome");

    // The fixture's time is half past a whole second S. An expiry of S+1 lies half a second ahead
    // and passes; S itself is half a second gone and is refused.
    QTest::newRow("a second later") << 200 << qint64(1) << qsizetype(0) << true << u"ok"_s;
    QTest::newRow("at now") << 200 << qint64(0) << qsizetype(0) << true << u"invalidResponse"_s;
    // 31 days are 2678400 seconds. Counted from S and a half, S+2678400 is half a second short of
    // that and passes, while S+2678401 in the next row is half a second over and is refused.
    QTest::newRow("31 days less half a second") << 200 << qint64(2678400) << qsizetype(0) << true << u"ok"_s;
    QTest::newRow("31 days and half a second")
        << 200 << qint64(2678401) << qsizetype(0) << true << u"invalidResponse"_s;
    QTest::newRow("another grant id") << 200 << qint64(60) << qsizetype(0) << false << u"invalidResponse"_s;
    // The padding keeps the JSON valid, so the next row, one byte longer, fails by size alone. It
    // comes out as "unavailable", like a bad status, and not as an invalid reply.
    QTest::newRow("8192 bytes") << 200 << qint64(60) << qsizetype(8192) << true << u"ok"_s;
    QTest::newRow("8193 bytes") << 200 << qint64(60) << qsizetype(8193) << true << u"unavailable"_s;
    QTest::newRow("status 500") << 500 << qint64(60) << qsizetype(0) << true << u"unavailable"_s;
    QTest::newRow("not json") << 200 << qint64(-1) << qsizetype(0) << true << u"json"_s;
}

void ManagedRelayServiceTest::grantReplies()
{
    QFETCH(int, status);
    QFETCH(qint64, expiresIn);
    QFETCH(qsizetype, size);
    QFETCH(bool, sameGrant);
    QFETCH(QString, outcome);

    RelayFixture fixture;
    const QString token = fixture.endpoint->token();
    // Proves the token first. The enrollment under test is then told "verified" and goes straight
    // to the grant request, where the prepared reply is waiting.
    runTask(fixture.enroll(QUuid::createUuid(), token));

    const QUuid grantID = QUuid::createUuid();
    // Apart from the row with another grant ID, the reply carries the very host key and recipient
    // that enroll() sends, so each refusal comes from the one value its row changes.
    const QByteArray body = expiresIn < 0 ? QByteArray("granted")
                                          : grantReply(sameGrant ? grantID : QUuid::createUuid(), fixture.hostKey,
                                              recipientKeyID, fixture.now.toSecsSinceEpoch() + expiresIn, size);
    fixture.sim.sim->injectFault(SimFault::withStatus(status, body), 1, u"relay/v2/grants"_s, "POST");
    QCOMPARE(outcomeOf(fixture.enroll(grantID, token)), outcome);
    QCOMPARE(fixture.service->pendingCount(), 0);
}

void ManagedRelayServiceTest::newerTokenSupersedesOlderEnrollments()
{
    RelayFixture fixture;
    // The relay still answers challenges but pushes no proof, so the enrollments for the old token
    // stay waiting for as long as the test needs.
    fixture.relay().setPushChallenges(false);
    const QString oldToken = fixture.endpoint->token(u"/push/old"_s);
    // Two enrollments of one token wait side by side.
    StartedTask<ManagedRelayGrant> first(fixture.enroll(QUuid::createUuid(), oldToken));
    StartedTask<ManagedRelayGrant> second(fixture.enroll(QUuid::createUuid(), oldToken));
    QVERIFY(spinUntil([&] { return fixture.relayRequests("POST", challengesPath) == 2; }));
    QCOMPARE(fixture.service->pendingCount(), 2);

    // A new token takes over: both fail as cancelled, the new one completes with its own proof.
    fixture.relay().setPushChallenges(true);
    const QUuid grantID = QUuid::createUuid();
    const ManagedRelayGrant grant = runTask(fixture.enroll(grantID, fixture.endpoint->token(u"/push/new"_s)));
    QCOMPARE(grant.grantID, grantID);
    for (StartedTask<ManagedRelayGrant> *superseded : {&first, &second}) {
        QVERIFY(spinUntil([&] { return superseded->isDone(); }));
        QVERIFY_THROWS_EXCEPTION(CancelledError, superseded->result());
    }
    QCOMPARE(fixture.service->pendingCount(), 0);
    // The single grant request belongs to the new token: a superseded enrollment ends without
    // asking for its grant.
    QCOMPARE(fixture.relayRequests("POST", grantsPath), 1);
    // The enrollments that started together made one device identity between them.
    QCOMPARE(fixture.keyring->items.size(), 1);
}

void ManagedRelayServiceTest::missingProofTimesOut()
{
    RelayFixture fixture(true);
    fixture.relay().setPushChallenges(false);
    StartedTask<ManagedRelayGrant> enrollment(fixture.enroll(QUuid::createUuid(), fixture.endpoint->token()));
    // A pending sleep on the test clock shows that the client has reached its wait for the proof.
    // Advancing the clock earlier would spend the time before the wait had begun.
    QVERIFY(spinUntil([&] { return fixture.testClock->pendingSleepCount() == 1; }));

    // The two steps put the limit between 44.8 and 45.2 seconds: after the first the enrollment
    // must still be waiting, after the second it must have ended.
    fixture.testClock->advance(44800ms);
    drainEvents();
    QVERIFY(spinUntil([&] { return fixture.testClock->pendingSleepCount() == 1; }));
    QVERIFY(!enrollment.isDone());
    fixture.testClock->advance(400ms);
    QVERIFY(spinUntil([&] { return enrollment.isDone(); }));
    try {
        enrollment.result();
        QFAIL("the enrollment did not time out");
    } catch (...) {
        QCOMPARE(outcomeOf(std::current_exception()), u"verificationTimedOut"_s);
    }
    QCOMPARE(fixture.service->pendingCount(), 0);
    // Without a proof there is nothing to confirm, so a timed-out enrollment must not have sent a
    // confirmation.
    for (const HttpRequest &request : fixture.sim.sim->requests())
        QVERIFY(!request.path.endsWith("/confirm"));
}

void ManagedRelayServiceTest::revocation()
{
    RelayFixture fixture;
    // On a fresh installation the first revocation makes the identity it signs with.
    const QUuid unknown = QUuid::createUuid();
    // Revoking a grant the relay does not know succeeds. A queued revocation can therefore be
    // repeated, or sent for a grant that was never completed, without an error.
    runTask(fixture.service->revoke(unknown));
    QCOMPARE(fixture.keyring->items.size(), 1);
    const QByteArray unknownPath = grantsPath + '/' + unknown.toString(QUuid::WithoutBraces).toLower().toLatin1();
    // value(0) gives a default request if none was sent, so a missing request fails at the header
    // comparison below instead of reading past the end of the list.
    const HttpRequest sent = fixture.sim.sim->requestsTo("DELETE", unknownPath).value(0);
    QVERIFY(sent.body.isEmpty());
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(fixture.relay().lastRefusal(), QString());

    const QUuid grantID = QUuid::createUuid();
    runTask(fixture.enroll(grantID, fixture.endpoint->token()));
    QCOMPARE(fixture.relay().grants().size(), 1);
    runTask(fixture.service->revoke(grantID));
    QVERIFY(fixture.relay().grants().isEmpty());

    // Only the relay's confirmation counts; a redirect is not followed.
    fixture.sim.sim->injectFault(SimFault::withStatus(200, R"({"revoked": "yes"})"), 1, u"relay/v2/grants"_s);
    QCOMPARE(outcomeOf(fixture.service->revoke(grantID)), u"invalidResponse"_s);
    fixture.sim.sim->injectFault(SimFault::redirect("/relay/v2/elsewhere"), 1, u"relay/v2/grants"_s);
    QCOMPARE(outcomeOf(fixture.service->revoke(grantID)), u"unavailable"_s);
    // Both methods are checked because a redirect can be followed with the original method or with
    // a GET.
    QCOMPARE(fixture.relayRequests("DELETE", "/relay/v2/elsewhere"), 0);
    QCOMPARE(fixture.relayRequests("GET", "/relay/v2/elsewhere"), 0);
}

void ManagedRelayServiceTest::readingEnrollmentPushes_data()
{
    QTest::addColumn<QByteArray>("userInfo");
    QTest::addColumn<bool>("read");

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Builds a challenge whose own JSON has exactly `size` bytes. It is measured with an empty
    // `owner_id`, which is then filled with one "f" for each missing byte. The wrapping object is
    // not counted, so the limit concerns the challenge alone.
    const auto challengeOfSize = [&](qsizetype size) {
        JSONObject challenge{{u"version"_s, 1}, {u"challenge_id"_s, id}, {u"owner_id"_s, QString()},
            {u"ephemeral_key"_s, u"AAAA"_s}, {u"salt"_s, u"AAAA"_s}, {u"nonce"_s, u"AAAA"_s},
            {u"ciphertext"_s, u"AAAA"_s}};
        const qsizetype padding = size - JSONValue(challenge).toJson().size();
        challenge.insert(u"owner_id"_s, QString(padding, u'f'));
        return JSONValue(JSONObject{{u"vellastrom_relay_enrollment"_s, challenge}}).toJson();
    };
    // The limit is below 2048: 2047 bytes are read, and one more is refused. This row also shows
    // that short texts in the key, salt, nonce and ciphertext fields are enough at this stage.
    QTest::newRow("2047 bytes") << challengeOfSize(2047) << true;
    QTest::newRow("2048 bytes") << challengeOfSize(2048) << false;
    QTest::newRow("no challenge") << QByteArray(R"({"vellastrom_encrypted": {}})") << false;
    // Here the value is a text that contains JSON, not an object, and it is not parsed a second
    // time.
    QTest::newRow("a text") << QByteArray(R"({"vellastrom_relay_enrollment": "{}"})") << false;
    QTest::newRow("no challenge id") << QByteArray(R"({"vellastrom_relay_enrollment": {"version": 1}})") << false;
}

void ManagedRelayServiceTest::readingEnrollmentPushes()
{
    QFETCH(QByteArray, userInfo);
    QFETCH(bool, read);
    // A push that holds no usable challenge gives an empty optional and no exception, so the
    // function can be tried on any push. It is static and needs neither a relay nor a fixture.
    QCOMPARE(ManagedRelayService::challenge(JSONValue::parse(userInfo)).has_value(), read);
}

// Starts a QCoreApplication, which is enough for the event loop and the network classes used here,
// so no display is needed.
QTEST_GUILESS_MAIN(ManagedRelayServiceTest)
#include "tst_managedrelayservice.moc"
