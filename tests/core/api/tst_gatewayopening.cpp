/*
 * Checks how DashboardServer opens, caches, replaces and closes its gateway WebSockets, and how
 * draft marks follow them. An opening posts for a ticket over HTTP, then asks for an upgrade that
 * carries the ticket as a subprotocol. With a session id the gateway is cached under profile and
 * session and later calls share it; without one it belongs to the caller until registerGateway()
 * files it under a session. Draft marks and the bot draft hang on the same profile and session, so
 * the tests look at them together with the cached connection.
 */
#include "RunTask.h"
#include "SecretLog.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "api/SessionMutations.h"
#include "errors/CancelledError.h"
#include "errors/NetworkError.h"
#include "errors/WebSocketError.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using Kind = VoderiError::Kind;
using GatewayPointer = std::shared_ptr<DashboardGateway>;

namespace {

// The profile is always "coder", so lookups in the cache after this helper must use that name too.
// An empty session asks for a gateway that is not cached.
QCoro::Task<GatewayPointer> open(std::shared_ptr<DashboardServer> server, std::optional<QString> session)
{
    co_return co_await server->gateway(QStringLiteral("coder"), std::move(session));
}

// Both openings start before either is awaited, so the second call finds the first still under
// way. Awaiting the first at once would test the cache instead of a shared opening.
QCoro::Task<QList<GatewayPointer>> openTwice(std::shared_ptr<DashboardServer> server, std::optional<QString> session)
{
    auto first = open(server, session);
    auto second = open(server, session);
    QList<GatewayPointer> both;
    both.append(co_await first);
    both.append(co_await second);
    co_return both;
}

// Waits until the gateway's WebSocket has reached the simulator.
void waitUntilConnected(SimFixture &fixture, int count)
{
    // More connections than asked for also satisfy this. On a failure QVERIFY returns from this
    // helper only, and the calling test continues.
    QVERIFY(spinUntil([&] { return fixture.sim->gateway().connections().size() >= count; }));
}

// Two calls with the same id must give equal sessions, because draftsAndBotDrafts() compares the
// stored draft with a newly built one.
VoderiSession draftNamed(const QString &id)
{
    return VoderiSession::fromJson(JSONObject{{u"id"_s, id}, {u"title"_s, u"Bot Chat"_s}, {u"started_at"_s, 100}});
}

} // namespace

// Opening, caching and closing the gateway connections of a server, and the draft bookkeeping.
class GatewayOpeningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void gatewayURLs_data();
    void gatewayURLs();
    void ticketHandshake();
    void servesUnderABasePath();
    void concurrentOpensShareOneSocket();
    void opensWithoutASessionAreTheCallers();
    void ticketFailures_data();
    void ticketFailures();
    void ticketsThatNoUpgradeCanCarry_data();
    void ticketsThatNoUpgradeCanCarry();
    void anUnansweredUpgradeFailsAndIsNotCached();
    void theUpgradeCarriesTheSessionCookie();
    void failedGatewayIsReplacedAndLosesItsDraftMark();
    void registeringClosesTheReplacedGateway();
    void draftsAndBotDrafts();
    void sessionEditsDiscardDrafts();
    void closeDuringAnOpeningLeavesNothingOpen();
    void closeEndsEverything();
};

void GatewayOpeningTest::initTestCase()
{
    // Recording starts ahead of the first test, as tickets and cookies are handed out from then
    // on.
    SecretLog::start();
}

void GatewayOpeningTest::cleanupTestCase()
{
    // Looks over the log of the whole run, so a leak is reported here and not in the test that
    // caused it.
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void GatewayOpeningTest::gatewayURLs_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("gateway");
    QTest::newRow("http") << "http://h.example:8642"
                          << "ws://h.example:8642/api/ws";
    QTest::newRow("https") << "https://h.example"
                           << "wss://h.example/api/ws";
    QTest::newRow("https in capitals") << "HTTPS://h.example/"
                                       << "wss://h.example/api/ws";
    QTest::newRow("base path") << "https://h.example/team/voderi/"
                               << "wss://h.example/team/voderi/api/ws";
}

void GatewayOpeningTest::gatewayURLs()
{
    QFETCH(QString, server);
    QFETCH(QString, gateway);
    // The URL is worked out from the connection alone, so no server or simulator is needed. The
    // random id has no bearing on the result.
    QCOMPARE(DashboardServer::gatewayURL(ServerConnection{QUuid::createUuid(), {}, server}).toString(), gateway);
}

void GatewayOpeningTest::ticketHandshake()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto gateway = runTask(open(server, QStringLiteral("s1")));
    QVERIFY(gateway->isOpen());
    QCOMPARE(fixture.sim->requestCount("POST", "/api/auth/ws-ticket"), 1);
    QCOMPARE(JSONValue::parse(fixture.sim->requestsTo("POST", "/api/auth/ws-ticket").value(0).body),
        JSONValue(JSONObject()));
    // A request goes out on the socket once it is connected.
    runTask(gateway->request(QStringLiteral("client.capabilities"), {}));
    const auto upgrade = fixture.sim->requestsTo("GET", "/api/ws").value(0);
    // The client offers two subprotocols in one header, the plain protocol name and one with the
    // ticket attached. A blank may follow the comma, hence the trimming.
    const QList<QByteArray> protocols = upgrade.header("Sec-WebSocket-Protocol").split(',');
    QCOMPARE(protocols.size(), 2);
    QCOMPARE(protocols[0].trimmed(), QByteArray("voderi-gateway-v1"));
    QVERIFY(protocols[1].trimmed().startsWith("voderi-gateway-ticket."));
    // The connection settles on the plain name, so the entry that holds the ticket is not the
    // agreed protocol.
    QCOMPARE(fixture.sim->gateway().connections().value(0)->subprotocol(), QStringLiteral("voderi-gateway-v1"));
}

// The simulator serves under "team" and the connection's address ends in "/team/". The upgrade has
// to arrive at /team/api/ws, with the base path kept and no double slash.
void GatewayOpeningTest::servesUnderABasePath()
{
    SimFixture fixture;
    fixture.sim->setBasePath(QStringLiteral("team"));
    const auto server = DashboardServer::create(
        ServerConnection{QUuid::createUuid(), {}, fixture.sim->baseUrl().toString() + QStringLiteral("/team/")},
        SimFixture::tokenCredentials());
    const auto gateway = runTask(open(server, QStringLiteral("s1")));
    runTask(gateway->request(QStringLiteral("client.capabilities"), {}));
    QCOMPARE(fixture.sim->requestCount("GET", "/team/api/ws"), 1);
}

void GatewayOpeningTest::concurrentOpensShareOneSocket()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto both = runTask(openTwice(server, QStringLiteral("s1")));
    // Comparing shared pointers compares addresses: both callers must hold the same gateway
    // object, not two equal ones.
    QCOMPARE(both[0], both[1]);
    QCOMPARE(fixture.sim->requestCount("POST", "/api/auth/ws-ticket"), 1);
    // Cached: a later call asks for no ticket.
    QCOMPARE(runTask(open(server, QStringLiteral("s1"))), both[0]);
    QCOMPARE(fixture.sim->requestCount("POST", "/api/auth/ws-ticket"), 1);
    QCOMPARE(server->cachedGateway(QStringLiteral("coder"), QStringLiteral("s1")), both[0]);
}

// Without a session there is no key to share under, so two calls cost two tickets and give two
// gateways.
void GatewayOpeningTest::opensWithoutASessionAreTheCallers()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto both = runTask(openTwice(server, std::nullopt));
    QVERIFY(both[0] != both[1]);
    QCOMPARE(fixture.sim->requestCount("POST", "/api/auth/ws-ticket"), 2);
    // These gateways were never registered, so closing them is up to the caller.
    for (const auto &gateway : both)
        gateway->close();
}

// An expected code of 0 stands for a reply that came with success but holds no usable ticket: here
// the ticket is the number 5 and not a string. Any other code must come back as a server error.
void GatewayOpeningTest::ticketFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedCode");
    QTest::newRow("no ticket") << 200 << QByteArray(R"({"ticket":5})") << 0;
    QTest::newRow("refused") << 403 << QByteArray(R"({"detail":"no"})") << 403;
}

void GatewayOpeningTest::ticketFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedCode);
    SimFixture fixture;
    const auto server = fixture.server();
    fixture.sim->injectFault(SimFault::withStatus(status, body), 1, QStringLiteral("api/auth/ws-ticket"));
    const auto error = errorOf<VoderiError>(open(server, QStringLiteral("s1")));
    QVERIFY(error);
    QCOMPARE(error->kind(), expectedCode ? Kind::server : Kind::invalidResponse);
    QVERIFY(!server->cachedGateway(QStringLiteral("coder"), QStringLiteral("s1")));
    // Nothing was left behind: the next call opens anew.
    QVERIFY(runTask(open(server, QStringLiteral("s1")))->isOpen());
    QCOMPARE(fixture.sim->requestCount("POST", "/api/auth/ws-ticket"), 2);
}

// The ticket travels inside Sec-WebSocket-Protocol, a comma-separated list whose entries must be
// HTTP tokens. A slash, an equals sign, a space or a character beyond ASCII is not allowed there,
// and a comma would split the ticket in two. Plus and tilde are token characters.
void GatewayOpeningTest::ticketsThatNoUpgradeCanCarry_data()
{
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<bool>("opens");
    QTest::newRow("base64 with slash and padding") << "q8Zr/4Tn+v1Wc9==" << false;
    QTest::newRow("space") << "tk 41c" << false;
    QTest::newRow("comma") << "tk,41c" << false;
    QTest::newRow("beyond ASCII") << "tké41c" << false;
    QTest::newRow("plus and tilde are token characters") << "q8Zr+4Tn~v1Wc9" << true;
}

void GatewayOpeningTest::ticketsThatNoUpgradeCanCarry()
{
    QFETCH(QString, ticket);
    QFETCH(bool, opens);
    SimFixture fixture;
    fixture.sim->setTicketMaker([ticket] { return ticket; });
    const auto server = fixture.server();
    if (opens) {
        // The inner runTask opens the gateway and the outer one waits for a reply on it, which
        // proves that the upgrade went through with this ticket.
        runTask(runTask(open(server, u"s1"_s))->request(u"client.capabilities"_s, {}));
        return;
    }
    // Refused before any upgrade, without the ticket in the error or the log.
    const auto error = errorOf<WebSocketError>(open(server, u"s1"_s));
    QVERIFY(error);
    QVERIFY(!error->message().contains(ticket));
    QCOMPARE(error->message(),
        u"The gateway connection failed: the server’s sign-in ticket holds characters that a WebSocket upgrade "
        "cannot carry"_s);
    // The ticket was fetched, but the simulator never saw an upgrade request.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/ws"), 0);
    QVERIFY(!server->cachedGateway(u"coder"_s, u"s1"_s));
}

void GatewayOpeningTest::anUnansweredUpgradeFailsAndIsNotCached()
{
    SimFixture fixture;
    const auto clock = std::make_shared<TestClock>();
    // The limit of 30 s runs on the test clock, so the test decides when it passes and need not
    // wait for it.
    const auto server = DashboardServer::create(
        fixture.connection(), SimFixture::tokenCredentials(), DashboardServer::Options{clock, 30s});
    fixture.sim->injectFault(SimFault::unanswered(), 1, u"api/ws"_s);
    StartedTask<GatewayPointer> opening(open(server, u"s1"_s));
    // The clock may move only after the upgrade request has arrived. Otherwise the time could pass
    // before the opening is waiting for its answer.
    QVERIFY(spinUntil([&] { return fixture.sim->requestCount("GET", "/api/ws") == 1; }));
    clock->advance(29s);
    // Lets the event loop run, so that a time-out firing too early, at 29 of 30 seconds, would
    // show up in the check below.
    QTest::qWait(20);
    QVERIFY(!opening.isDone());
    // 29 s and 1 s make the full 30 s, and now the opening has to fail.
    clock->advance(1s);
    try {
        opening.result();
        QFAIL("a gateway whose upgrade was never answered was handed out");
    } catch (const NetworkError &error) {
        QCOMPARE(error.code(), NetworkError::Code::timedOut);
    }
    QVERIFY(!server->cachedGateway(u"coder"_s, u"s1"_s));
    // The next call opens anew and gets an answered upgrade.
    const auto gateway = runTask(open(server, u"s1"_s));
    runTask(gateway->request(u"client.capabilities"_s, {}));
    // One upgrade went unanswered and one was answered.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/ws"), 2);
    QCOMPARE(server->cachedGateway(u"coder"_s, u"s1"_s), gateway);
}

void GatewayOpeningTest::theUpgradeCarriesTheSessionCookie()
{
    SimFixture fixture;
    const auto server = fixture.server(SimFixture::passwordCredentials());
    runTask(open(server, u"s1"_s));
    const QByteArray cookie = fixture.sim->requestsTo("GET", "/api/ws").value(0).header("Cookie");
    QVERIFY(cookie.startsWith("voderi_session="));
    // The name and equals sign "voderi_session=" take 15 characters, so mid(15) is the bare value.
    // It must be one that the simulator issued, which ties the upgrade to the password login.
    QVERIFY(fixture.sim->issuedSecrets().contains(QString::fromLatin1(cookie.mid(15))));
}

void GatewayOpeningTest::failedGatewayIsReplacedAndLosesItsDraftMark()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto first = runTask(open(server, QStringLiteral("s1")));
    // Registering the gateway again under the key it is already cached with adds the draft mark
    // and leaves the connection open.
    server->registerGateway(first, QStringLiteral("coder"), QStringLiteral("s1"), true);
    runTask(first->request(QStringLiteral("client.capabilities"), {}));
    QVERIFY(server->isUnsubmittedDraft(QStringLiteral("coder"), QStringLiteral("s1")));

    fixture.sim->gateway().connections().value(0)->drop();
    // The drop happens on the simulator's side, and the client learns of it through its event
    // loop, so the state has to be awaited.
    QVERIFY(spinUntil([&] { return !first->isOpen(); }));
    QVERIFY(!server->isUnsubmittedDraft(QStringLiteral("coder"), QStringLiteral("s1")));
    // The cached gateway is no longer open, so it is not handed out and the call opens a new one
    // under the same key.
    const auto second = runTask(open(server, QStringLiteral("s1")));
    QVERIFY(second != first);
    QVERIFY(second->isOpen());
    // The mark went with the failed connection.
    QVERIFY(!server->isUnsubmittedDraft(QStringLiteral("coder"), QStringLiteral("s1")));
}

// The second gateway is opened without a session and so does not touch the cache. Registering it
// under "s1" pushes out the first one, which has to be closed because the cache no longer leads to
// it.
void GatewayOpeningTest::registeringClosesTheReplacedGateway()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto first = runTask(open(server, QStringLiteral("s1")));
    const auto other = runTask(open(server, std::nullopt));
    server->registerGateway(other, QStringLiteral("coder"), QStringLiteral("s1"), false);
    QVERIFY(!first->isOpen());
    QVERIFY(other->isOpen());
    QCOMPARE(server->cachedGateway(QStringLiteral("coder"), QStringLiteral("s1")), other);
}

void GatewayOpeningTest::draftsAndBotDrafts()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const QString profile = QStringLiteral("coder");
    const auto gateway = runTask(open(server, std::nullopt));
    // The same gateway serves as "d1" and later as "d2", so one connection can be registered under
    // more than one session.
    server->registerGateway(gateway, profile, QStringLiteral("d1"), true);
    server->setBotDraft(profile, draftNamed(QStringLiteral("d1")));
    QCOMPARE(server->botDraft(profile), draftNamed(QStringLiteral("d1")));

    // Submitting ends the draft state: the mark goes, and so does the bot draft that names this
    // session.
    server->markSubmitted(profile, QStringLiteral("d1"));
    QVERIFY(!server->isUnsubmittedDraft(profile, QStringLiteral("d1")));
    QVERIFY(!server->botDraft(profile));

    // A false isDraft keeps an existing mark.
    server->registerGateway(gateway, profile, QStringLiteral("d2"), true);
    server->registerGateway(gateway, profile, QStringLiteral("d2"), false);
    QVERIFY(server->isUnsubmittedDraft(profile, QStringLiteral("d2")));

    server->setBotDraft(profile, draftNamed(QStringLiteral("d2")));
    // Discarding goes further than submitting: it also closes the connection and removes it from
    // the cache.
    server->discardDraft(profile, QStringLiteral("d2"));
    QVERIFY(!gateway->isOpen());
    QVERIFY(!server->cachedGateway(profile, QStringLiteral("d2")));
    QVERIFY(!server->botDraft(profile));
}

// The last argument picks the edit: true archives, a text renames and std::nullopt deletes. Only
// deleting may discard the draft and its connection.
void GatewayOpeningTest::sessionEditsDiscardDrafts()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const QString profile = QStringLiteral("coder");
    // Opens a gateway outside the cache and files it as a draft, so the test holds a pointer
    // through which it can see whether the connection was closed.
    const auto registerDraft = [&](const QString &session) {
        const auto gateway = runTask(open(server, std::nullopt));
        server->registerGateway(gateway, profile, session, true);
        return gateway;
    };

    const auto archived = registerDraft(QStringLiteral("s1"));
    runTask(server->performSessionMutation(profile, QStringLiteral("s1"), true));
    QVERIFY(archived->isOpen());
    QVERIFY(server->isUnsubmittedDraft(profile, QStringLiteral("s1")));

    const auto renamedMissing = registerDraft(QStringLiteral("gone"));
    // The simulator has no session "gone", so the rename fails, and the draft stays as it was.
    auto error = errorOf<VoderiError>(
        server->performSessionMutation(profile, QStringLiteral("gone"), std::optional<QString>(QStringLiteral("x"))));
    QVERIFY(error && error->is(Kind::sessionMissing));
    QVERIFY(renamedMissing->isOpen());

    // The delete reports the missing session too, yet it still discards the draft: the session
    // does not exist on the server, so nothing is left to keep the connection for.
    error = errorOf<VoderiError>(server->performSessionMutation(profile, QStringLiteral("gone"), std::nullopt));
    QVERIFY(error && error->is(Kind::sessionMissing));
    QVERIFY(!renamedMissing->isOpen());
    QVERIFY(!server->cachedGateway(profile, QStringLiteral("gone")));

    runTask(server->performSessionMutation(profile, QStringLiteral("s1"), std::nullopt));
    QVERIFY(!archived->isOpen());
    QVERIFY(!fixture.sim->data().session(QStringLiteral("s1")));
}

void GatewayOpeningTest::closeDuringAnOpeningLeavesNothingOpen()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // Signing in first means that the opening goes straight to the delayed ticket request, which
    // is where close() is meant to strike.
    runTask(server->signIn());
    fixture.sim->injectFault(SimFault::delay(300), 1, QStringLiteral("api/auth/ws-ticket"));
    StartedTask<GatewayPointer> first(open(server, QStringLiteral("s1")));
    // Same profile and session, so this call joins the opening already under way and makes no
    // ticket request of its own.
    StartedTask<GatewayPointer> joiner(open(server, QStringLiteral("s1")));
    QVERIFY(spinUntil([&] { return fixture.sim->requestCount("POST", "/api/auth/ws-ticket") == 1; }));
    server->close();
    // Both callers must end with an error. Depending on where close() catches the opening, that is
    // a cancellation or a disconnected error, and either is accepted.
    for (auto *task : {&first, &joiner}) {
        try {
            task->result();
            QFAIL("an opening went on after close()");
        } catch (const CancelledError &) {
        } catch (const VoderiError &error) {
            QVERIFY(error.is(Kind::disconnected));
        }
    }
    // Waits longer than the 300 ms delay, so that a ticket arriving late would have had time to
    // lead to a connection.
    QTest::qWait(400);
    QCOMPARE(fixture.sim->gateway().connections().size(), 0);
    // A new opening after close() fails with disconnected, whereas a plain request such as
    // profiles() ends in CancelledError.
    const auto error = errorOf<VoderiError>(open(server, QStringLiteral("s1")));
    QVERIFY(error && error->is(Kind::disconnected));
}

void GatewayOpeningTest::closeEndsEverything()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const QString profile = QStringLiteral("coder");
    const auto cached = runTask(open(server, QStringLiteral("s1")));
    const auto uncached = runTask(open(server, std::nullopt));
    server->registerGateway(uncached, profile, QStringLiteral("d1"), true);
    server->setBotDraft(profile, draftNamed(QStringLiteral("d1")));
    // This gateway is neither cached nor registered, so the server has no entry through which to
    // close it directly.
    const auto callersOwn = runTask(open(server, std::nullopt));
    // The completed request makes sure that the socket is really connected before close() is
    // called.
    runTask(callersOwn->request(QStringLiteral("client.capabilities"), {}));
    waitUntilConnected(fixture, 1);

    server->close();
    // Gateways in the cache are closed by the time close() returns. The caller's own follows a
    // little later, which is why only that check has to wait.
    QVERIFY(!cached->isOpen());
    QVERIFY(!uncached->isOpen());
    QVERIFY(!server->cachedGateway(profile, QStringLiteral("s1")));
    QVERIFY(!server->isUnsubmittedDraft(profile, QStringLiteral("d1")));
    // The caller's own connection ends with the server's network session.
    QVERIFY(spinUntil([&] { return !callersOwn->isOpen(); }));
}

// The tests need an event loop for sockets and timers but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(GatewayOpeningTest)
#include "tst_gatewayopening.moc"
