/*
 * Checks how the REST client turns replies about capabilities, chat pages and jobs into its own
 * values, and which replies it refuses. Apart from the session id checks, a test starts a
 * simulated server, seeds its data or injects a fixed reply, runs the client's task to its end,
 * then compares the result and often the recorded requests. Seeding and injecting must come before
 * the call they are meant to affect. Jobs are read both through a bot's client and through the
 * server object, which ask for different profiles.
 */
#include "RunTask.h"
#include "SimFixture.h"
#include "api/VoderiClient.h"
#include "model/VoderiError.h"

#include <QFile>
#include <QSet>
#include <QTest>

using Kind = VoderiError::Kind;

namespace {

VoderiClient clientFor(const SimFixture &fixture, const QString &profile = QStringLiteral("coder"))
{
    return VoderiClient(AgentProfile(profile, std::nullopt, QStringLiteral("sim-large")), fixture.server());
}

// Adds to what the fixture already holds. lastActive rises with i, so of 118 added chats bulk-117,
// at 5117, is the newest.
void addSessions(SimFixture &fixture, int count)
{
    for (int i = 0; i < count; ++i) {
        SimSession session;
        session.id = QStringLiteral("bulk-%1").arg(i);
        session.profile = QStringLiteral("coder");
        session.title = session.id;
        session.lastActive = 5000 + i;
        fixture.sim->data().sessions.append(session);
    }
}

} // namespace

// The chat client's REST operations: session ids, capabilities, the paged chat list and jobs.
class ChatListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared, except those ending in _data, which supply
    // the rows for the test of the same name.
    void sessionIDs_data();
    void sessionIDs();
    void capabilitiesCheckTheSignIn();
    void firstPageQuery();
    void paging_data();
    void paging();
    void pageShapes_data();
    void pageShapes();
    void botJobs();
    void serverJobs();
    void demoJobs();
    void serverJobOwners_data();
    void serverJobOwners();
};

// Dots are allowed within an id and "..." passes, but the path segments "." and ".." do not.
// "a%2F" is refused too, so an encoded slash gets through no more than a plain one.
void ChatListTest::sessionIDs_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("typical") << "20261216_051242_ab12-cd.3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("crlf") << "a\r\nb" << false;
    QTest::newRow("non-ascii letter") << "café" << false;
    QTest::newRow("percent") << "a%2F" << false;
}

void ChatListTest::sessionIDs()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    try {
        QCOMPARE(VoderiClient::validSessionID(id), id);
        // Reached only when nothing was thrown, so a bad id that is accepted fails here; a good id
        // that throws fails in the handler.
        QVERIFY(valid);
    } catch (const VoderiError &error) {
        QVERIFY(!valid);
        QVERIFY(error.is(Kind::invalidResponse));
    }
}

void ChatListTest::capabilitiesCheckTheSignIn()
{
    SimFixture fixture;
    const auto capabilities = runTask(clientFor(fixture).capabilities());
    QCOMPARE(capabilities.model, QStringLiteral("sim-large"));
    QVERIFY(capabilities.sessionResources && capabilities.sessionStreaming && capabilities.runStop
        && capabilities.runApproval);
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 2); // the sign-in, then the check
    const VoderiClient unnamedModel(AgentProfile("writer", std::nullopt, std::nullopt), fixture.server());
    // With no model in the profile, the name falls back to "Voderi" instead of staying empty.
    QCOMPARE(runTask(unnamedModel.capabilities()).model, QStringLiteral("Voderi"));
}

void ChatListTest::firstPageQuery()
{
    SimFixture fixture;
    const auto page = runTask(clientFor(fixture).sessions(0, SessionArchiveScope::include));
    QCOMPARE(page.sessions.size(), 2);
    QCOMPARE(page.sessions[0].id, QStringLiteral("s2")); // newest activity first
    const auto request = fixture.sim->requestsTo("GET", "/api/sessions").value(0);
    // Compares the raw target, so the order of the parameters counts as well as their values.
    QCOMPARE(request.target,
        QByteArray("/api/sessions?profile=coder&limit=50&offset=0&order=recent&min_messages=0"
                   "&archived=include"));
}

void ChatListTest::paging_data()
{
    QTest::addColumn<SimServer::Paging>("paging");
    QTest::newRow("has_more") << SimServer::Paging::hasMore;
    QTest::newRow("total") << SimServer::Paging::total;
}

// The fixture's two chats and the 118 added make 120, read at offsets 0, 50 and 100 as pages of
// 50, 50 and 20. Both ways of reporting the end, has_more and total, must stop the loop after the
// third request.
void ChatListTest::paging()
{
    QFETCH(SimServer::Paging, paging);
    SimFixture fixture;
    fixture.sim->setSessionPaging(paging);
    addSessions(fixture, 118);
    const auto client = clientFor(fixture);
    QStringList seen;
    qint64 offset = 0;
    for (bool more = true; more;) {
        const auto page = runTask(client.sessions(offset, SessionArchiveScope::exclude));
        for (const auto &session : page.sessions)
            seen.append(session.id);
        offset += page.sessions.size();
        more = page.hasMore;
    }
    QCOMPARE(seen.size(), 120);
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions"), 3);
}

// The rows are read at offset 50, so fifty chats reach position 100: a total of 120 means more
// even though has_more is false, while a total of 100 means the end. A "sessions" value that isn't
// an array gives no chats but leaves has_more in force, and has_more as text counts as false.
void ChatListTest::pageShapes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    const QByteArray fifty = [] {
        QByteArray list = "[";
        for (int i = 0; i < 50; ++i)
            list += (i ? ",{\"id\":\"x" : "{\"id\":\"x") + QByteArray::number(i) + "\"}";
        return list + "]";
    }();
    QTest::newRow("array reply") << QByteArray(R"([{"id":"a"}])") << 0 << false;
    QTest::newRow("sessions not an array") << QByteArray(R"({"sessions":{"id":"a"},"has_more":true})") << 0 << true;
    QTest::newRow("total beyond the page")
        << QByteArray(R"({"has_more":false,"total":120,"sessions":)" + fifty + "}") << 50 << true;
    QTest::newRow("total reached") << QByteArray(R"({"has_more":false,"total":100,"sessions":)" + fifty + "}") << 50
                                   << false;
    QTest::newRow("has_more as text") << QByteArray(R"({"has_more":"true","sessions":[]})") << 0 << false;
}

void ChatListTest::pageShapes()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    SimFixture fixture;
    fixture.sim->injectFault(SimFault::withStatus(200, reply), 1, QStringLiteral("api/sessions"));
    const auto page = runTask(clientFor(fixture).sessions(50, SessionArchiveScope::exclude));
    QCOMPARE(page.sessions.size(), count);
    QCOMPARE(page.hasMore, hasMore);

    // One chat with an empty id fails the whole page; the good entry "a" isn't returned on its
    // own.
    fixture.sim->injectFault(
        SimFault::withStatus(200, R"({"sessions":[{"id":"a"},{"id":""}]})"), 1, QStringLiteral("api/sessions"));
    QVERIFY(errorOf<VoderiError>(clientFor(fixture).sessions(0, SessionArchiveScope::exclude)));
}

// Of four seeded jobs two come back: the first "daily" wins over the repeated one, and the job of
// "writer" is left out. next_run_at may be ISO text or seconds since the epoch, with the fraction
// kept: 1765872000.5 gives 1765872000500 ms.
void ChatListTest::botJobs()
{
    SimFixture fixture;
    fixture.sim->data().jobs = JSONValue::parse(R"([
        {"id":"daily","name":"Daily","profile":"coder","next_run_at":"2026-12-17T09:00:00Z"},
        {"id":"hourly","profile":"coder","next_run_at":1765872000.5},
        {"id":"daily","name":"Repeated","profile":"coder"},
        {"id":"other","profile":"writer"}
    ])")
                                   .array();
    const auto jobs = runTask(clientFor(fixture).jobs());
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[0].name, QStringLiteral("Daily"));
    QCOMPARE(jobs[0].nextRun->toSecsSinceEpoch(), 1797498000);
    QCOMPARE(jobs[1].nextRun->toMSecsSinceEpoch(), 1765872000500);
    QCOMPARE(fixture.sim->requestsTo("GET", "/api/cron/jobs").value(0).query.queryItemValue("profile"),
        QStringLiteral("coder"));

    // The reply must be an array at the top level; a list wrapped in an object is an error, not an
    // empty result.
    fixture.sim->injectFault(SimFault::withStatus(200, R"({"jobs":[]})"), 1, QStringLiteral("api/cron"));
    const auto error = errorOf<VoderiError>(clientFor(fixture).jobs());
    QVERIFY(error && error->is(Kind::invalidResponse));
}

// Across bots, id and profile together identify a job: "a" of coder and "a" of writer both stay,
// while the third entry, coder's "a" again, adds no job.
void ChatListTest::serverJobs()
{
    SimFixture fixture;
    fixture.sim->data().jobs = JSONValue::parse(R"([
        {"id":"a","profile":"coder"},{"id":"a","profile":"writer"},{"id":"a","profile":"coder","name":"again"}
    ])")
                                   .array();
    const auto jobs = runTask(fixture.server()->jobs());
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[0].profileID, QStringLiteral("coder"));
    QCOMPARE(jobs[1].profileID, QStringLiteral("writer"));
    QCOMPARE(fixture.sim->requestsTo("GET", "/api/cron/jobs").value(0).query.queryItemValue("profile"),
        QStringLiteral("all"));
}

void ChatListTest::demoJobs()
{
    // The demo server shows a Jobs table with something in it: jobs of two bots, some on, some off.
    QFile file(QStringLiteral(VODERI_SIM_DEMO_SEED));
    QVERIFY(file.open(QIODevice::ReadOnly));
    SimServer sim(SimData::fromSeed(JSONValue::parse(file.readAll())));
    QVERIFY(sim.listen());
    const ServerCredentials demo{ServerCredentials::Method::token, {}, {}, QStringLiteral("demo-token")};
    const auto server
        = DashboardServer::create({QUuid::createUuid(), QStringLiteral("demo"), sim.baseUrl().toString()}, demo);
    const auto jobs = runTask(server->jobs());
    QSet<QString> bots;
    // A set of bool holds at most two values, so a size of 2 proves that there are both enabled
    // and disabled jobs.
    QSet<bool> states;
    for (const VoderiJob &job : jobs) {
        bots.insert(job.profileID);
        states.insert(job.enabled);
        QVERIFY2(job.schedule != QStringLiteral("Schedule unavailable"), qPrintable(job.name));
    }
    QCOMPARE(bots.size(), 2);
    QCOMPARE(states.size(), 2);
}

// An empty owner marks a row that must fail. profile_name is used when profile is not text, as
// with 3, but an empty profile string fails without falling back to it.
void ChatListTest::serverJobOwners_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("owner");
    QTest::newRow("profile_name when profile is a number")
        << QByteArray(R"([{"id":"j","profile":3,"profile_name":"w"}])") << "w";
    QTest::newRow("empty profile fails") << QByteArray(R"([{"id":"j","profile":"","profile_name":"w"}])") << "";
    QTest::newRow("no owner fails") << QByteArray(R"([{"id":"j"}])") << "";
    QTest::newRow("object reply fails") << QByteArray(R"({"id":"j","profile":"p"})") << "";
}

void ChatListTest::serverJobOwners()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, owner);
    SimFixture fixture;
    fixture.sim->injectFault(SimFault::withStatus(200, reply), 1, QStringLiteral("api/cron"));
    if (owner.isEmpty()) {
        const auto error = errorOf<VoderiError>(fixture.server()->jobs());
        QVERIFY(error && error->is(Kind::invalidResponse));
        return;
    }
    QCOMPARE(runTask(fixture.server()->jobs()).value(0).profileID, owner);
}

QTEST_GUILESS_MAIN(ChatListTest)
#include "tst_chatlist.moc"
