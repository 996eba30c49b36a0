/*
 * Watches a chat's running state through the client and uses the snapshots it yields to send,
 * steer and stop, against the simulator and on a clock that moves when a test says so. Each row
 * gets a fresh simulator, clock and server. A typical test sets the agent's status or scripts a
 * method, starts an observation, waits for a snapshot and passes it to the call under test. The
 * observation opens the first connection, so its requests are read there, and the chat's own
 * connection, if one is opened, comes second. Outcomes are compared as text, together with the
 * requests recorded.
 */
#include "ActivityObservation.h"
#include "Outcome.h"
#include "RunTask.h"
#include "ScriptedMethod.h"
#include "SecretLog.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The chat's id and the id of the runtime session that resuming it gives. Polls, steering and
// interrupts name the second.
const QString chat = QStringLiteral("s1");
const QString runtime = QStringLiteral("runtime-s1");
// Shorter than the poll period, so that a time-out never lets a poll run.
constexpr auto gatewayTimeout = 200ms;

// The profile can be changed to build a client for another bot on the same server, which the
// snapshot check must refuse.
VoderiClient clientFor(std::shared_ptr<DashboardServer> server, const QString &profile = QStringLiteral("coder"))
{
    return VoderiClient(AgentProfile(profile, std::nullopt, std::nullopt), std::move(server));
}

// For tests that look at the outcome and the requests and have no use for the reply's events.
QCoro::Task<void> ignore(ServerEvent)
{
    co_return;
}

} // namespace

// Observing a chat's running state on a test clock, the idle check before a prompt, steering and
// stopping, against the simulator's scripted agent.
class SessionActivityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pollsEverySecondAndReportsEachPoll();
    void eachObservationOpensItsOwnConnection();
    void cancellingAnObservation_data();
    void cancellingAnObservation();
    void readingTheActiveList_data();
    void readingTheActiveList();
    void snapshotsAreVerified_data();
    void snapshotsAreVerified();
    void idleCheckBeforeSending_data();
    void idleCheckBeforeSending();
    void idleActivityRenewsAStaleRuntime_data();
    void idleActivityRenewsAStaleRuntime();
    void steering_data();
    void steering();
    void stopWithAnActivity();
    void stopByTheChatConnection_data();
    void stopByTheChatConnection();

private:
    // Connections are numbered in the order they were opened. An index without a connection gives
    // a null pointer.
    SimGatewayConnection *connection(int index) const { return m_fixture->sim->gateway().connections().value(index); }
    SimAgent &agent() const { return m_fixture->sim->agent(); }

    // These three are replaced in init, so status, scripted methods and elapsed time do not carry
    // over from one row to the next.
    std::unique_ptr<SimFixture> m_fixture;
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<DashboardServer> m_server;
};

void SessionActivityTest::initTestCase()
{
    SecretLog::start();
}

void SessionActivityTest::cleanupTestCase()
{
    // Covers the log of all tests in the class, as recording began before the first of them.
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void SessionActivityTest::init()
{
    m_fixture = std::make_unique<SimFixture>();
    // A reply that completes at once, so that tests which send a prompt can run the call to its
    // end without scripting anything.
    m_fixture->sim->data().scenarios
        = JSONArray{JSONValue::parse(R"({"steps":[{"event":{"type":"message.complete","payload":{"text":"Done"}}}]})")};
    // The server and the test share this clock: advancing it drives both the polling and the
    // gateway's time-outs.
    m_clock = std::make_shared<TestClock>();
    m_server = DashboardServer::create(
        m_fixture->connection(), SimFixture::tokenCredentials(), DashboardServer::Options{m_clock, gatewayTimeout});
}

void SessionActivityTest::cleanup()
{
    // The order matters: closing the server ends the open calls, draining lets them finish while
    // the simulator still exists, and then both are released.
    m_server->close();
    drainEvents();
    m_server.reset();
    m_fixture.reset();
}

void SessionActivityTest::pollsEverySecondAndReportsEachPoll()
{
    // Set before the observation starts, because its first poll is sent without waiting for the
    // clock.
    agent().setStatus(runtime, QStringLiteral("working"));
    ActivityObservation observation(clientFor(m_server));
    QVERIFY(observation.waitFor(1));
    const SessionActivity first = observation.snapshots()[0];
    QCOMPARE(first.state, SessionActivity::State::working);
    QVERIFY(first.isBusy());
    QCOMPARE(first.runtimeID, runtime);
    QCOMPARE(first.sessionID, chat);
    QCOMPARE(first.profileID, QStringLiteral("coder"));
    QVERIFY(first.server == m_server);
    // The snapshot carries the observation's open gateway, over which steering and stopping are
    // sent later.
    QVERIFY(first.gateway && first.gateway->isOpen());

    // Lets the loop reach its sleep before time moves. After 999 ms there must still be one
    // snapshot; one more millisecond completes the second and brings the next.
    drainEvents();
    m_clock->advance(999ms);
    drainEvents();
    QCOMPARE(observation.snapshots().size(), 1);
    m_clock->advance(1ms);
    QVERIFY(observation.waitFor(2));
    // Every poll reports, also when nothing changed.
    QCOMPARE(observation.snapshots()[1], first);

    // Changing the status alone reports nothing: the new state shows up with the poll that the
    // advance sets off.
    agent().setStatus(runtime, QStringLiteral("idle"));
    m_clock->advance(1s);
    QVERIFY(observation.waitFor(3));
    QCOMPARE(observation.snapshots()[2].state, SessionActivity::State::idle);
    QVERIFY(!observation.snapshots()[2].isBusy());

    const QList<JSONValue> polls = connection(0)->requests("session.active_list");
    // Three snapshots from three polls. They ask with the runtime session's id and not with the
    // chat's.
    QCOMPARE(polls.size(), 3);
    for (const JSONValue &poll : polls)
        QCOMPARE(poll["params"], JSONValue(JSONObject{{"profile", "coder"}, {"current_session_id", runtime}}));
}

void SessionActivityTest::eachObservationOpensItsOwnConnection()
{
    ActivityObservation first(clientFor(m_server));
    ActivityObservation second(clientFor(m_server));
    QVERIFY(first.waitFor(1));
    QVERIFY(second.waitFor(1));
    // Two observations of the same chat by the same server must not share a gateway, so that
    // ending one leaves the other running.
    QVERIFY(first.snapshots()[0].gateway != second.snapshots()[0].gateway);
    // The chat's own gateway is neither used nor opened by observing, so the cache has none.
    QVERIFY(!m_server->cachedGateway(QStringLiteral("coder"), chat));
    QCOMPARE(m_fixture->sim->gateway().connections().size(), 2);
    // Observing needs the runtime id and no history, so the resume asks for a lazy start without
    // messages or inline images.
    const JSONValue lazyResume = JSONObject{
        {"session_id", chat}, {"profile", "coder"}, {"lazy", true}, {"omit_messages", true}, {"inline_images", false}};
    for (int i = 0; i < 2; ++i) {
        const QList<JSONValue> resumes = connection(i)->requests("session.resume");
        QCOMPARE(resumes.size(), 1);
        QCOMPARE(resumes[0]["params"], lazyResume);
    }
}

void SessionActivityTest::cancellingAnObservation_data()
{
    // The polls column is the total of active-list requests, including the first one. Cancelling
    // between polls is a regular end, while cancelling a sleep or a pending request ends the task
    // as cancelled.
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("polls");
    QTest::newRow("between polls") << "between polls"
                                   << "ok" << 1;
    QTest::newRow("while sleeping") << "while sleeping"
                                    << "cancelled" << 1;
    QTest::newRow("while asking") << "while asking"
                                  << "cancelled" << 2;
}

void SessionActivityTest::cancellingAnObservation()
{
    QFETCH(QString, when);
    QFETCH(QString, outcome);
    QFETCH(int, polls);
    ActivityObservation observation(clientFor(m_server));
    QVERIFY(observation.waitFor(1));
    // Brings the loop into its sleep. Without this the advance below could come before the sleep
    // began and would not end it.
    drainEvents();
    if (when == u"between polls") {
        // The sleep has ended, but the loop has not asked again yet.
        m_clock->advance(1s);
    } else if (when == u"while asking") {
        // Replaced after the first poll was answered, so it is the second one that hangs. Waiting
        // for that request makes sure that the cancel hits the call while it is asking.
        m_fixture->sim->gateway().setMethod("session.active_list", scriptedMethod("silence"));
        m_clock->advance(1s);
        QVERIFY(spinUntil([&] { return connection(0)->requests("session.active_list").size() == 2; }));
    }
    observation.cancel();
    QCOMPARE(observation.outcome(), outcome);
    // The outcome is known before the simulator has seen the socket end, so its side is waited
    // for.
    QVERIFY(spinUntil([&] { return !connection(0)->isOpen(); }));
    QCOMPARE(connection(0)->closeCode().value_or(QWebSocketProtocol::CloseCodeAbnormalDisconnection),
        QWebSocketProtocol::CloseCodeNormal);
    // Counted after the end, which shows that no further poll went out once the observation was
    // cancelled.
    QCOMPARE(connection(0)->requests("session.active_list").size(), polls);
    QVERIFY(!observation.snapshots()[0].gateway->isOpen());
}

void SessionActivityTest::readingTheActiveList_data()
{
    // The list is searched for the first object whose id is the runtime session, and that one
    // decides. A later duplicate does not help if the first has no usable status. Statuses are
    // compared exactly, so "Working" is unknown, and whatever cannot be read gives an error
    // instead of passing as idle.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("state");
    QTest::newRow("other elements skipped")
        << QByteArray(R"({"sessions":["runtime-s1",{"id":7},{"id":"runtime-s2","status":"idle"},
                                      {"id":"runtime-s1","status":"working"}]})")
        << "working";
    QTest::newRow("first match decides") << QByteArray(
        R"({"sessions":[{"id":"runtime-s1","status":"waiting"},{"id":"runtime-s1","status":"idle"}]})")
                                         << "waiting";
    QTest::newRow("starting") << QByteArray(R"({"sessions":[{"id":"runtime-s1","status":"starting"}]})") << "starting";
    QTest::newRow("first match without a state")
        << QByteArray(R"({"sessions":[{"id":"runtime-s1","status":"Working"},{"id":"runtime-s1","status":"idle"}]})")
        << "activityUnavailable";
    QTest::newRow("unknown status") << QByteArray(R"({"sessions":[{"id":"runtime-s1","status":"busy"}]})")
                                    << "activityUnavailable";
    QTest::newRow("status not a text") << QByteArray(R"({"sessions":[{"id":"runtime-s1","status":1}]})")
                                       << "activityUnavailable";
    QTest::newRow("session missing") << QByteArray(R"({"sessions":[{"id":"runtime-s2","status":"idle"}]})")
                                     << "activityUnavailable";
    QTest::newRow("sessions not an array")
        << QByteArray(R"({"sessions":{"runtime-s1":"idle"}})") << "activityUnavailable";
    QTest::newRow("reply not an object") << QByteArray(R"([{"id":"runtime-s1","status":"idle"}])")
                                         << "activityUnavailable";
}

void SessionActivityTest::readingTheActiveList()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, state);
    // Scripted before the observation starts, so its first poll already gets this reply.
    m_fixture->sim->gateway().setMethod("session.active_list", scriptedMethod(QString::fromUtf8(reply)));
    ActivityObservation observation(clientFor(m_server));
    // An unreadable list ends the observation without a snapshot and closes its connection. For a
    // readable one it is enough to wait for the first snapshot, since the observation goes on.
    if (state == u"activityUnavailable") {
        QCOMPARE(observation.outcome(), state);
        QVERIFY(observation.snapshots().isEmpty());
        QVERIFY(spinUntil([&] { return !connection(0)->isOpen(); }));
    } else {
        QVERIFY(observation.waitFor(1));
        QCOMPARE(SessionActivity::stateText(observation.snapshots()[0].state), state);
    }
}

void SessionActivityTest::snapshotsAreVerified_data()
{
    // Each row changes one thing the snapshot is tied to: the server, the bot, the chat, the open
    // connection or the runtime session. One mismatch is enough for a refusal.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("as observed") << QString() << "ok";
    QTest::newRow("another server") << "server"
                                    << "activityUnavailable";
    QTest::newRow("another bot") << "bot"
                                 << "activityUnavailable";
    QTest::newRow("another chat") << "chat"
                                  << "activityUnavailable";
    QTest::newRow("connection closed") << "closed"
                                       << "activityUnavailable";
    QTest::newRow("runtime session changed") << "runtime"
                                             << "activityUnavailable";
}

void SessionActivityTest::snapshotsAreVerified()
{
    QFETCH(QString, change);
    QFETCH(QString, outcome);
    ActivityObservation observation(clientFor(m_server));
    QVERIFY(observation.waitFor(1));
    const SessionActivity snapshot = observation.snapshots()[0];
    VoderiClient client = clientFor(m_server);
    QString sessionID = chat;
    // A second server object for the same simulator is still another server. The last two changes
    // act on the snapshot's gateway itself, which shows that its present state is checked and not
    // just the values stored with the snapshot.
    if (change == u"server")
        client = clientFor(m_fixture->server());
    else if (change == u"bot")
        client = clientFor(m_server, QStringLiteral("writer"));
    else if (change == u"chat")
        sessionID = QStringLiteral("s2");
    else if (change == u"closed")
        snapshot.gateway->close();
    else if (change == u"runtime")
        snapshot.gateway->setRuntime(QStringLiteral("runtime-other"));
    // The check reports by throwing. Both branches compare with the expected outcome, so a missing
    // exception fails a row just as an unexpected one does.
    try {
        client.verifyActivity(snapshot, sessionID);
        QCOMPARE(QStringLiteral("ok"), outcome);
    } catch (...) {
        QCOMPARE(outcomeText(std::current_exception()), outcome);
    }
}

void SessionActivityTest::idleCheckBeforeSending_data()
{
    QTest::addColumn<QString>("sessionID");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome");
    // Counts the active-list requests made by the sending call. It is 0 where the snapshot itself
    // is refused and 1 where the server is asked again.
    QTest::addColumn<int>("checks");
    QTest::newRow("idle") << chat << QString() << "ok" << 1;
    QTest::newRow("busy meanwhile") << chat << "working"
                                    << "sessionBusy" << 1;
    QTest::newRow("observation ended") << chat << "ended"
                                       << "activityUnavailable" << 0;
    QTest::newRow("another chat") << "s2" << QString() << "activityUnavailable" << 0;
}

void SessionActivityTest::idleCheckBeforeSending()
{
    QFETCH(QString, sessionID);
    QFETCH(QString, change);
    QFETCH(QString, outcome);
    QFETCH(int, checks);
    const VoderiClient client = clientFor(m_server);
    ActivityObservation observation(client);
    QVERIFY(observation.waitFor(1));
    const SessionActivity snapshot = observation.snapshots()[0];
    QCOMPARE(snapshot.state, SessionActivity::State::idle);
    // Changed after the idle snapshot was taken, so nothing but a fresh question to the server can
    // reveal it.
    if (change == u"working")
        agent().setStatus(runtime, change);
    // Waiting for the outcome makes sure that the observation has really ended before its snapshot
    // is used.
    if (change == u"ended") {
        observation.cancel();
        observation.outcome();
    }

    QCOMPARE(outcomeOf(client.stream(sessionID, QStringLiteral("Hi"), {}, snapshot, ignore)), outcome);
    const QList<JSONValue> polls = connection(0)->requests("session.active_list");
    // The 1 is the observation's own first poll. The clock stands still here, so the further ones
    // come from the idle check, which uses the observation's connection.
    QCOMPARE(polls.size(), 1 + checks);
    QCOMPARE(polls.last()["params"]["current_session_id"].string(), runtime);
    if (outcome != u"ok") {
        // Refused before the chat's connection was taken.
        QCOMPARE(m_fixture->sim->gateway().connections().size(), 1);
        return;
    }
    // The second connection is the chat's. A prompt sent with a snapshot carries "queued": true in
    // addition to the session and the text.
    const JSONValue prompt = connection(1)->requests("prompt.submit").value(0)["params"];
    QCOMPARE(prompt, JSONValue(JSONObject{{"session_id", runtime}, {"text", "Hi"}, {"queued", true}}));
}

void SessionActivityTest::idleActivityRenewsAStaleRuntime_data()
{
    QTest::addColumn<QString>("chatRuntime");
    QTest::addColumn<bool>("resumed");
    // The snapshot holds "runtime-s1". If the chat's gateway still has "runtime-old", it must be
    // resumed before the prompt; if both agree, a resume would be wasted.
    QTest::newRow("another runtime") << "runtime-old" << true;
    QTest::newRow("the same runtime") << runtime << false;
}

void SessionActivityTest::idleActivityRenewsAStaleRuntime()
{
    QFETCH(QString, chatRuntime);
    QFETCH(bool, resumed);
    const VoderiClient client = clientFor(m_server);
    ActivityObservation observation(client);
    QVERIFY(observation.waitFor(1));
    // Opens the chat's gateway in advance, so that the sending call finds it with the runtime
    // session set by hand on the next line.
    const auto chatGateway = runTask(m_server->gateway(QStringLiteral("coder"), chat));
    chatGateway->setRuntime(chatRuntime);

    runTask(client.stream(chat, QStringLiteral("Hi"), {}, observation.snapshots()[0], ignore));
    const SimGatewayConnection *chatConnection = connection(1);
    QCOMPARE(chatConnection->requests("session.resume").size(), resumed ? 1 : 0);
    // In both rows the prompt goes to the runtime session of the snapshot, so the old id must not
    // be used even once.
    QCOMPARE(chatConnection->requests("prompt.submit").value(0)["params"],
        JSONValue(JSONObject{{"session_id", runtime}, {"text", "Hi"}, {"queued", true}}));
}

void SessionActivityTest::steering_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("sent");
    // The spaces and the line break around the text must arrive unchanged: blank text is refused,
    // but other text is not trimmed.
    const QString text = QStringLiteral("  also check the tests\n");
    QTest::newRow("queued") << text << "working"
                            << R"({"status":"queued"})"
                            << "ok" << true;
    // A chat that is waiting can be steered like a working one; here it is the server's answer
    // that rejects.
    QTest::newRow("rejected by the server") << text << "waiting"
                                            << R"({"status":"rejected"})"
                                            << "steeringRejected" << true;
    QTest::newRow("no status") << text << "working"
                               << "{}"
                               << "steeringUncertain" << true;
    QTest::newRow("other status") << text << "working"
                                  << R"({"status":"accepted"})"
                                  << "steeringUncertain" << true;
    QTest::newRow("reply not an object") << text << "working"
                                         << R"("queued")"
                                         << "steeringUncertain" << true;
    // Refused locally, with nothing sent. The Unicode line separator U+2028 counts as white space
    // too.
    QTest::newRow("blank text") << QStringLiteral(" \n\t\u2028 ") << "working"
                                << R"({"status":"queued"})"
                                << "invalidResponse" << false;
    // An idle snapshot gives nothing to steer. The outcome equals the server's own rejection, but
    // no request is made.
    QTest::newRow("idle snapshot") << text << "idle"
                                   << R"({"status":"queued"})"
                                   << "steeringRejected" << false;
    // Code 4010 and the unknown method both mean that the server cannot steer, so they are kept
    // apart from the refusals below.
    QTest::newRow("not supported, 4010") << text << "working"
                                         << "error 4010"
                                         << "steeringUnavailable" << true;
    QTest::newRow("method unknown") << text << "working"
                                    << "error -32601"
                                    << "steeringUnavailable" << true;
    for (const qint64 code : {4000, 4009, 4011, 4999, -32700, -32602, -32600})
        QTest::addRow("refused %lld", code) << text << "working" << QStringLiteral("error %1").arg(code)
                                            << QStringLiteral("server %1: Refused").arg(code) << true;
    // With these codes, as with a time-out or a dropped connection, the text may have reached the
    // agent, so the caller must not take it as refused.
    for (const qint64 code : {500, 3999, 5000, -32603})
        QTest::addRow("uncertain %lld", code)
            << text << "working" << QStringLiteral("error %1").arg(code) << "steeringUncertain" << true;
    QTest::newRow("timed out") << text << "working"
                               << "silence"
                               << "steeringUncertain" << true;
    QTest::newRow("dropped") << text << "working"
                             << "drop"
                             << "steeringUncertain" << true;
}

void SessionActivityTest::steering()
{
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(QString, answer);
    QFETCH(QString, outcome);
    QFETCH(bool, sent);
    // Has to precede the observation, because the snapshot's state decides whether steering is
    // tried.
    agent().setStatus(runtime, status);
    m_fixture->sim->gateway().setMethod("session.steer", scriptedMethod(answer));
    const VoderiClient client = clientFor(m_server);
    ActivityObservation observation(client);
    QVERIFY(observation.waitFor(1));
    drainEvents();

    StartedTask<void> steering(client.steer(text, chat, observation.snapshots()[0]));
    if (answer == u"silence") {
        // Time moves once the request is out, so that the time-out is already running. The 200 ms
        // advanced are less than the poll period of one second, so no poll gets in between.
        QVERIFY(spinUntil([&] { return !connection(0)->requests("session.steer").isEmpty(); }));
        m_clock->advance(gatewayTimeout);
    }
    QCOMPARE(outcomeOf(steering), outcome);
    const QList<JSONValue> requests = connection(0)->requests("session.steer");
    // A repeated request would steer the agent twice, so one is the limit even when the outcome is
    // uncertain.
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(requests[0]["params"],
            JSONValue(JSONObject{{"profile", "coder"}, {"session_id", runtime}, {"text", text}}));
}

void SessionActivityTest::stopWithAnActivity()
{
    agent().setStatus(runtime, QStringLiteral("working"));
    const VoderiClient client = clientFor(m_server);
    // Declared outside the block so that it outlives the observation, whose end closes the gateway
    // the snapshot refers to.
    std::optional<SessionActivity> snapshot;
    {
        ActivityObservation observation(client);
        QVERIFY(observation.waitFor(1));
        snapshot = observation.snapshots()[0];
        runTask(client.stop(*snapshot, chat));
        const QList<JSONValue> interrupts = connection(0)->requests("session.interrupt");
        QCOMPARE(interrupts.size(), 1);
        QCOMPARE(interrupts[0]["params"], JSONValue(JSONObject{{"profile", "coder"}, {"session_id", runtime}}));
        // The simulated agent really stopped, which the interrupt request alone would not show.
        QCOMPARE(agent().status(runtime), QStringLiteral("idle"));
    }
    // The observation has ended: its snapshot is refused before anything is sent.
    QCOMPARE(outcomeOf(client.stop(*snapshot, chat)), "activityUnavailable");
    // Still one interrupt and one connection: the stale snapshot neither sends anything nor makes
    // the client open a new connection.
    QCOMPARE(connection(0)->requests("session.interrupt").size(), 1);
    QCOMPARE(m_fixture->sim->gateway().connections().size(), 1);
}

void SessionActivityTest::stopByTheChatConnection_data()
{
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QString>("outcome");
    // Stopping without a snapshot relies on the chat's gateway and its runtime session. If that
    // gateway was not resumed, there is no session to interrupt, and the call fails without
    // sending.
    QTest::newRow("resumed") << true << "ok";
    QTest::newRow("never resumed") << false << "disconnected";
}

void SessionActivityTest::stopByTheChatConnection()
{
    QFETCH(bool, resumed);
    QFETCH(QString, outcome);
    // Opened and kept in the server's cache first, so that stop finds it there and no second
    // connection is needed.
    const auto chatGateway = runTask(m_server->gateway(QStringLiteral("coder"), chat));
    if (resumed)
        runTask(chatGateway->resumeRuntime(chat, QStringLiteral("coder"), false));
    QCOMPARE(outcomeOf(clientFor(m_server).stop(chat)), outcome);
    // A request after it shows everything the connection carried before.
    runTask(chatGateway->request(QStringLiteral("client.capabilities")));
    QStringList methods;
    for (const JSONValue &message : connection(0)->messages())
        methods.append(message["method"].string().value_or(QString()));
    if (resumed) {
        // The resume comes from the test itself. The interrupt is the one message added by stop,
        // and it names the session without a profile, unlike the stop with a snapshot.
        QCOMPARE(methods, (QStringList{"session.resume", "session.interrupt", "client.capabilities"}));
        QCOMPARE(
            connection(0)->requests("session.interrupt")[0]["params"], JSONValue(JSONObject{{"session_id", runtime}}));
    } else {
        QCOMPARE(methods, QStringList{"client.capabilities"});
    }
}

// Provides an event loop without a GUI for the sockets and tasks.
QTEST_GUILESS_MAIN(SessionActivityTest)
#include "tst_sessionactivity.moc"
