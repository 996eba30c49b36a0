/*
 * Drives the client's restart calls against a simulated server and checks the outcome text, the
 * requests that arrived and the time that passed. Table rows either script the simulator or inject
 * one canned reply; the operation then runs as a task whose result or error is turned into text. A
 * gateway restart sends one POST and then works in rounds: wait a second, poll the action status
 * and, once the action has finished, read the gateway status. Those waits sleep on the test clock,
 * so a restart stands still until paced or the test itself advances it.
 */
#include "Outcome.h"
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimFixture.h"
#include "SimGatewayRestart.h"
#include "TestClock.h"
#include "companion/DashboardRestartPlan.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Expected outcomes are written as "server", the code and the message. The restart tests get these
// 409 texts although the simulator's canned replies carry status 200, so the client raises them
// itself from what the reply says.
const QString changedText = u"server 409: Gateway restart changed on the server. Check Voderi before trying again."_s;
const QString failedText = u"server 409: Gateway restart failed. Check the gateway log in Voderi."_s;
const QString unconfirmedText
    = u"server 409: Gateway restart has not been confirmed. Check Voderi before trying again."_s;

const QString restartRefused = u"server 409: Dashboard restart was not accepted."_s;
// Contains hex letters, so its upper-case and lower-case forms differ and the tests can tell
// whether ids are compared without regard to case.
const QUuid restartID = QUuid::fromString(u"C0FFEE00-1234-4567-89AB-CDEF01234567"_s);

// These paths start with a slash because recorded requests are looked up that way; the paths given
// to injectFault below are written without it.
constexpr QByteArrayView restartPath = "/api/gateway/restart";
constexpr QByteArrayView statusPath = "/api/actions/gateway-restart/status";
constexpr QByteArrayView gatewayStatusPath = "/api/status";

} // namespace

// Restarting the gateway and the dashboard through the server, on a test clock.
class CompanionLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before and cleanup after every row of a table, not just once per function,
    // so no script, fault or request count carries over between rows.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, and the test then runs once per row.
    void restartPlan_data();
    void restartPlan();
    void restartPlanFromTheCompanion();
    void dashboardRestart();
    void dashboardRestartRefusals_data();
    void dashboardRestartRefusals();
    void gatewayRestart_data();
    void gatewayRestart();
    void gatewayRestartActionFailed_data();
    void gatewayRestartActionFailed();
    void gatewayRestartRequestIsChecked_data();
    void gatewayRestartRequestIsChecked();
    void gatewayRestartStatusFailures_data();
    void gatewayRestartStatusFailures();
    void gatewayRestartEndsAtOnce_data();
    void gatewayRestartEndsAtOnce();

private:
    // Lets a second pass whenever the running operation waits, until it has ended.
    QString paced(StartedTask<void> &task);
    // Only the restart path is counted as a POST; any other path is counted as a GET.
    int requestCount(QByteArrayView path) const
    {
        return m_fixture->sim->requestCount(path == restartPath ? "POST" : "GET", path);
    }

    std::unique_ptr<SimFixture> m_fixture;
    // Shared with the client through its options, so advancing it here wakes the client's own
    // sleeps.
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<DashboardServer> m_server;
};

void CompanionLifecycleTest::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_clock = std::make_shared<TestClock>();
    DashboardServer::Options options;
    options.clock = m_clock;
    m_server = DashboardServer::create(m_fixture->connection(), SimFixture::tokenCredentials(), options);
}

// The client is closed and released before the simulated server it talks to. Draining events in
// between lets work that was ended by the close run out while both still exist.
void CompanionLifecycleTest::cleanup()
{
    m_server->close();
    drainEvents();
    m_server.reset();
    m_fixture.reset();
}

// Advances only while a sleep is pending, so each second on the clock answers one wait of the
// operation. Advancing at other times would break the elapsed time that gatewayRestart compares
// with the number of polls. The loop also stops when spinUntil gives up, and the outcome is then
// taken from the task.
QString CompanionLifecycleTest::paced(StartedTask<void> &task)
{
    while (spinUntil([&] { return task.isDone() || m_clock->pendingSleepCount() > 0; }) && !task.isDone())
        m_clock->advance(1s);
    return outcomeOf(task);
}

// Outcomes are "ok", "json" for a value of the wrong type, and "invalidResponse" for values of the
// right type that break a rule.
void CompanionLifecycleTest::restartPlan_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    // The availability is pasted in as raw JSON, so "true" becomes a boolean and not a string.
    const auto plan = [](const char *available, const QString &instance) {
        return QByteArray(R"({"protocol":1,"restart_available":)") + available + R"(,"instance_id":")"
            + instance.toUtf8() + R"("})";
    };
    QTest::newRow("no restart, no instance") << QByteArray(R"({"protocol":1,"restart_available":false})") << "ok";
    QTest::newRow("no restart, short instance") << plan("false", u"abc"_s) << "ok";
    // The instance matters only when a restart is available: "abc" passes above with false, but
    // with true it must be present and exactly 64 characters long, so 63 and 65 both fail.
    QTest::newRow("restart without instance")
        << QByteArray(R"({"protocol":1,"restart_available":true})") << "invalidResponse";
    QTest::newRow("restart, 63 characters") << plan("true", QString(63, u'a')) << "invalidResponse";
    QTest::newRow("restart, 64 characters") << plan("true", QString(64, u'a')) << "ok";
    QTest::newRow("restart, 65 characters") << plan("true", QString(65, u'a')) << "invalidResponse";
    // An accented letter written with a combining accent is one character.
    QTest::newRow("restart, 64 characters in 65 code units") << plan("true", QString(63, u'a') + u"é"_s) << "ok";
    // The protocol must be 1, even when the rest of the reply is acceptable.
    QTest::newRow("protocol 2") << QByteArray(R"({"protocol":2,"restart_available":false})") << "invalidResponse";
    QTest::newRow("availability as text") << QByteArray(R"({"protocol":1,"restart_available":"false"})") << "json";
    // Types are checked even where the value would not matter: no restart is available here, yet a
    // numeric instance still fails.
    QTest::newRow("instance as number") << QByteArray(R"({"protocol":1,"restart_available":false,"instance_id":5})")
                                        << "json";
    // Null is accepted for both optional members and reads the same as leaving them out.
    QTest::newRow("null reason and instance")
        << QByteArray(R"({"protocol":1,"restart_available":false,"reason":null,"instance_id":null})") << "ok";
}

void CompanionLifecycleTest::restartPlan()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    m_fixture->sim->injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/lifecycle"_s);
    StartedTask<DashboardRestartPlan> read(m_server->companionRestartPlan());
    try {
        // A row that expects an error but gets a plan fails at the comparison that follows, since
        // its outcome is not "ok".
        const DashboardRestartPlan plan = read.result();
        QCOMPARE(u"ok"_s, outcome);
        // Expected values are read from the same reply, so one check covers members that are
        // present, null or missing.
        const JSONValue sent = JSONValue::parse(reply);
        QCOMPARE(plan.reason, sent[u"reason"].string());
        QCOMPARE(plan.instanceID, sent[u"instance_id"].string());
        QCOMPARE(plan.restartAvailable, sent[u"restart_available"].boolValue());
    } catch (const JsonError &) {
        QCOMPARE(u"json"_s, outcome);
    } catch (...) {
        // Errors other than JsonError are compared by their outcome text, which is how
        // "invalidResponse" is matched.
        QCOMPARE(outcomeText(std::current_exception()), outcome);
    }
    const auto request = m_fixture->sim->requestsTo("GET", "/api/plugins/vellastrom/lifecycle").value(0);
    QVERIFY(request.query.isEmpty());
}

// Uses the simulated companion's own answer instead of a canned reply, first with a restart
// available and then without.
void CompanionLifecycleTest::restartPlanFromTheCompanion()
{
    SimCompanion &companion = m_fixture->sim->companion();
    const DashboardRestartPlan plan = runTask(m_server->companionRestartPlan());
    // Protocol 1, no reason, the companion's current instance, and a restart available.
    QCOMPARE(plan, (DashboardRestartPlan{1, std::nullopt, companion.instanceID(), true}));
    companion.setRestartAvailable(false, u"Updates are running."_s);
    const DashboardRestartPlan unavailable = runTask(m_server->companionRestartPlan());
    QCOMPARE(unavailable.reason, u"Updates are running."_s);
    QVERIFY(!unavailable.restartAvailable);
    QVERIFY(unavailable != plan);
}

// Follows one accepted restart and then two refusals, with the count of restarts showing that only
// the first took effect.
void CompanionLifecycleTest::dashboardRestart()
{
    SimCompanion &companion = m_fixture->sim->companion();
    const DashboardRestartPlan plan = runTask(m_server->companionRestartPlan());
    // The companion answers with the request id in lower case.
    runTask(m_server->requestCompanionDashboardRestart(*plan.instanceID, restartID));
    QCOMPARE(companion.dashboardRestarts(), 1);
    const auto request
        = m_fixture->sim->requestsTo("POST", "/api/plugins/vellastrom/lifecycle/dashboard/restart").value(0);
    // The body names the instance the plan was read from, which lets the companion refuse a
    // request based on an outdated plan.
    QCOMPARE(JSONValue::parse(request.body),
        JSONValue(JSONObject{{u"request_id"_s, uuidText(restartID)}, {u"expected_instance"_s, *plan.instanceID},
            {u"interrupt"_s, true}}));
    QVERIFY(request.query.isEmpty());

    // The restarted dashboard is another instance: the old plan no longer fits.
    QVERIFY(runTask(m_server->companionRestartPlan()).instanceID != plan.instanceID);
    // A new request id is used, so the refusal comes from the old instance and not from repeating
    // an earlier request.
    QCOMPARE(outcomeOf(m_server->requestCompanionDashboardRestart(*plan.instanceID, QUuid::createUuid())),
        u"server 409: The dashboard instance has changed."_s);
    companion.setRestartAvailable(false, u"Updates are running."_s);
    // The instance is the current one this time, so what remains is the unavailability, and its
    // reason becomes the error message.
    QCOMPARE(outcomeOf(m_server->requestCompanionDashboardRestart(companion.instanceID(), QUuid::createUuid())),
        u"server 409: Updates are running."_s);
    // Still one: neither refused request restarted anything.
    QCOMPARE(companion.dashboardRestarts(), 1);
}

// A reply counts as accepted only if it repeats the request id and its state is exactly
// "requested". Otherwise an error text in the reply becomes the message, and the fixed refusal
// text stands in when there is none.
void CompanionLifecycleTest::dashboardRestartRefusals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    // The first row sends this text as it is and the others built from it send it in lower case;
    // both forms must match the request.
    const QByteArray id = uuidText(restartID).toUtf8();
    QTest::newRow("upper-case id") << R"({"request_id":")" + id + R"(","state":"requested"})"
                                   << "ok";
    // The id matches here, so the capital letter in the state alone causes the refusal: unlike the
    // id, the state is compared with regard to case.
    QTest::newRow("state with a capital")
        << R"({"request_id":")" + id.toLower() + R"(","state":"Requested"})" << restartRefused;
    QTest::newRow("state with a capital and an error")
        << R"({"request_id":")" + id.toLower() + R"(","state":"Requested","error":"Busy"})"
        << "server 409: Busy";
    // An error text is looked at only after the id or state has failed, so here it has no effect.
    QTest::newRow("error despite a good answer")
        << R"({"request_id":")" + id.toLower() + R"(","state":"requested","error":"Ignored"})"
        << "ok";
    // Differs from the id that was sent only in its last digit, 8 instead of 7.
    QTest::newRow("another request id") << QByteArray(R"({"request_id":"c0ffee00-1234-4567-89ab-cdef01234568",)"
                                                      R"("state":"requested"})")
                                        << restartRefused;
    QTest::newRow("no request id") << QByteArray(R"({"state":"requested","error":"No id"})") << "server 409: No id";
    // A number is not usable as a message, so the fixed text is expected; the same goes for a
    // reply that is not an object.
    QTest::newRow("error not text") << QByteArray(R"({"state":"failed","error":7})") << restartRefused;
    QTest::newRow("not an object") << QByteArray(R"(["requested"])") << restartRefused;
}

void CompanionLifecycleTest::dashboardRestartRefusals()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    // The canned reply answers in place of the companion, so the made-up instance of 64 letters
    // need not match a real one.
    m_fixture->sim->injectFault(
        SimFault::withStatus(200, reply), 1, u"api/plugins/vellastrom/lifecycle/dashboard/restart"_s);
    QCOMPARE(outcomeOf(m_server->requestCompanionDashboardRestart(QString(64, u'f'), restartID)), outcome);
}

// runningPolls is how many polls report the action as still running, with -1 for one that never
// ends; startingReads is how many gateway reads report it as starting. The last two columns are
// the expected request counts.
void CompanionLifecycleTest::gatewayRestart_data()
{
    QTest::addColumn<int>("runningPolls");
    QTest::addColumn<int>("startingReads");
    QTest::addColumn<QString>("gatewayState");
    QTest::addColumn<bool>("gatewayRunning");
    QTest::addColumn<bool>("changesPid");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("gatewayReads");

    QTest::newRow("finished at the first poll") << 0 << 0 << "running" << true << false << "ok" << 1 << 1;
    // Two polls find the action running and the third finds it finished, which makes 3 polls and
    // then a single gateway read.
    QTest::newRow("running for two polls") << 2 << 0 << "running" << true << false << "ok" << 3 << 1;
    QTest::newRow("degraded counts as running") << 1 << 0 << "degraded" << true << false << "ok" << 2 << 1;
    // Every round polls the action again before it reads the gateway: two rounds see it starting
    // and the third sees it running, so both counts are 3.
    QTest::newRow("gateway starting twice") << 0 << 2 << "running" << true << false << "ok" << 3 << 3;
    // The restart gives up as unconfirmed after 60 rounds. Here the action finishes at once, so
    // each round also reads the gateway.
    QTest::newRow("gateway never running") << 0 << 0 << "running" << false << false << unconfirmedText << 60 << 60;
    QTest::newRow("another gateway state") << 0 << 0 << "stopped" << true << false << unconfirmedText << 60 << 60;
    // The gateway is not read while the action is still running, hence 60 polls and no reads.
    QTest::newRow("action never finishes") << -1 << 0 << "running" << true << false << unconfirmedText << 60 << 0;
    // A changed pid ends the restart at the first poll that shows it, without waiting for the
    // action to finish.
    QTest::newRow("pid changes while running") << 1 << 0 << "running" << true << true << changedText << 1 << 0;
    // The upper edge: 59 polls find the action running and the 60th, the last one allowed, still
    // succeeds.
    QTest::newRow("finishes at the last poll") << 59 << 0 << "running" << true << false << "ok" << 60 << 1;
}

void CompanionLifecycleTest::gatewayRestart()
{
    QFETCH(int, runningPolls);
    QFETCH(int, startingReads);
    QFETCH(QString, gatewayState);
    QFETCH(bool, gatewayRunning);
    QFETCH(bool, changesPid);
    QFETCH(QString, outcome);
    QFETCH(int, polls);
    QFETCH(int, gatewayReads);
    SimGatewayRestart::Script script;
    script.runningPolls = runningPolls;
    script.startingReads = startingReads;
    script.gatewayState = gatewayState;
    script.gatewayRunning = gatewayRunning;
    script.changesPid = changesPid;
    m_fixture->sim->gatewayRestart().setScript(script);

    const auto started = m_clock->now();
    // The space and the ampersand must be escaped in a query; a bare ampersand would cut the
    // profile off at "team a".
    StartedTask<void> restart(m_server->restartCompanionGateway(u"team a&b"_s));
    QCOMPARE(paced(restart), outcome);
    // However long the restart takes, it is asked for only once.
    QCOMPARE(requestCount(restartPath), 1);
    QCOMPARE(requestCount(statusPath), polls);
    QCOMPARE(requestCount(gatewayStatusPath), gatewayReads);
    // Every poll comes one second after the previous step.
    QCOMPARE(m_clock->now() - started, std::chrono::nanoseconds(std::chrono::seconds(polls)));

    SimServer &sim = *m_fixture->sim;
    QCOMPARE(sim.gatewayRestart().restartedProfiles(), QStringList{u"team a&b"_s});
    for (const auto &request : sim.requestsTo("GET", statusPath))
        QCOMPARE(request.query.query(QUrl::FullyDecoded), u"lines=1"_s);
    for (const auto &request : sim.requestsTo("GET", gatewayStatusPath))
        QCOMPARE(request.query.queryItemValue(u"profile"_s, QUrl::FullyDecoded), u"team a&b"_s);
    // The simulator recorded the right profile above although the body is empty, so the profile
    // does not travel in the body.
    QVERIFY(sim.requestsTo("POST", restartPath).value(0).body.isEmpty());
}

// An action that finishes without an exit code counts as failed, just like one that ends with code
// 1.
void CompanionLifecycleTest::gatewayRestartActionFailed_data()
{
    QTest::addColumn<int>("runningPolls");
    QTest::addColumn<std::optional<qint64>>("exitCode");
    QTest::newRow("exit code 1") << 0 << std::optional<qint64>(1);
    QTest::newRow("exit code 1 after running") << 2 << std::optional<qint64>(1);
    QTest::newRow("no exit code") << 0 << std::optional<qint64>();
}

void CompanionLifecycleTest::gatewayRestartActionFailed()
{
    QFETCH(int, runningPolls);
    QFETCH(std::optional<qint64>, exitCode);
    SimGatewayRestart::Script script;
    script.runningPolls = runningPolls;
    script.exitCode = exitCode;
    m_fixture->sim->gatewayRestart().setScript(script);
    StartedTask<void> restart(m_server->restartCompanionGateway(u"default"_s));
    QCOMPARE(paced(restart), failedText);
    // With two running polls the failure is seen at the third. The gateway is then not read at
    // all, as the action's own result has settled the outcome.
    QCOMPARE(requestCount(statusPath), runningPolls + 1);
    QCOMPARE(requestCount(gatewayStatusPath), 0);
}

// The restart needs a reply object with ok as boolean true and a pid that is a number above zero;
// each row breaks one of these conditions or sends no object at all.
void CompanionLifecycleTest::gatewayRestartRequestIsChecked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("pid 0") << QByteArray(R"({"ok":true,"pid":0})");
    QTest::newRow("negative pid") << QByteArray(R"({"ok":true,"pid":-3})");
    QTest::newRow("pid as text") << QByteArray(R"({"ok":true,"pid":"12"})");
    QTest::newRow("no pid") << QByteArray(R"({"ok":true})");
    QTest::newRow("ok as text") << QByteArray(R"({"ok":"true","pid":12})");
    QTest::newRow("not ok") << QByteArray(R"({"ok":false,"pid":12})");
    QTest::newRow("an array") << QByteArray(R"([{"ok":true,"pid":12}])");
    QTest::newRow("empty") << QByteArray();
}

void CompanionLifecycleTest::gatewayRestartRequestIsChecked()
{
    QFETCH(QByteArray, reply);
    m_fixture->sim->injectFault(SimFault::withStatus(200, reply), 1, u"api/gateway/restart"_s);
    StartedTask<void> restart(m_server->restartCompanionGateway(u"default"_s));
    // Needs no pacing: the reply is rejected before the first wait, so no sleep is pending and no
    // poll is sent.
    QCOMPARE(outcomeOf(restart), u"invalidResponse"_s);
    QCOMPARE(m_clock->pendingSleepCount(), 0);
    QCOMPARE(requestCount(statusPath), 0);
}

// Each row replaces one reply, either to the action poll or to the gateway read, and the restart
// ends there without trying again.
void CompanionLifecycleTest::gatewayRestartStatusFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("gatewayReads");

    const QString actionStatus = u"api/actions/gateway-restart/status"_s;
    QTest::newRow("status not an object") << actionStatus << 200 << QByteArray("[]") << changedText << 0;
    QTest::newRow("status without a pid")
        << actionStatus << 200 << QByteArray(R"({"running":false,"exit_code":0})") << changedText << 0;
    // Finished with exit code 0 would be a success, but the pid is not the one the restart
    // returned, so the result belongs to another action.
    QTest::newRow("status with another pid, finished")
        << actionStatus << 200 << QByteArray(R"({"running":false,"pid":9,"exit_code":0})") << changedText << 0;
    // A failed request keeps the server's own status and message instead of turning into one of
    // the restart texts.
    QTest::newRow("status request failed")
        << actionStatus << 500 << QByteArray(R"({"detail":"boom"})") << u"server 500: boom"_s << 0;
    QTest::newRow("gateway status failed")
        << u"api/status"_s << 502 << QByteArray(R"({"error":"down"})") << u"server 502: down"_s << 1;
}

void CompanionLifecycleTest::gatewayRestartStatusFailures()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(int, gatewayReads);
    SimGatewayRestart::Script script;
    // The action is finished at the first poll, so the last row gets as far as the gateway read in
    // the same round.
    script.runningPolls = 0;
    m_fixture->sim->gatewayRestart().setScript(script);
    m_fixture->sim->injectFault(SimFault::withStatus(status, reply), 1, path);
    StartedTask<void> restart(m_server->restartCompanionGateway(u"default"_s));
    QCOMPARE(paced(restart), outcome);
    QCOMPARE(requestCount(statusPath), 1);
    QCOMPARE(requestCount(gatewayStatusPath), gatewayReads);
}

// duringRequest chooses the moment: false interrupts the wait before the first poll, true
// interrupts a poll that has been sent but not answered.
void CompanionLifecycleTest::gatewayRestartEndsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("duringRequest");
    QTest::newRow("cancelled while waiting") << "cancel" << false;
    QTest::newRow("cancelled during a poll") << "cancel" << true;
    QTest::newRow("server closed while waiting") << "close" << false;
}

void CompanionLifecycleTest::gatewayRestartEndsAtOnce()
{
    QFETCH(QString, how);
    QFETCH(bool, duringRequest);
    SimGatewayRestart::Script script;
    // The action never finishes, so only the cancellation or the close can end the restart this
    // early.
    script.runningPolls = -1;
    m_fixture->sim->gatewayRestart().setScript(script);
    // Holds back the answer to the first poll, so that the request is still open when the
    // cancellation comes.
    if (duringRequest)
        m_fixture->sim->injectFault(SimFault::delay(600000), 1, u"api/actions/gateway-restart/status"_s);
    CancellationSource cancel;
    StartedTask<void> restart(m_server->restartCompanionGateway(u"default"_s, cancel.token()));
    // A pending sleep shows that the POST was accepted and the restart is now waiting for its
    // first poll.
    QVERIFY(spinUntil([&] { return m_clock->pendingSleepCount() > 0; }));
    if (duringRequest) {
        // Releases the first poll; reaching the server is enough, as its answer is delayed.
        m_clock->advance(1s);
        QVERIFY(spinUntil([&] { return requestCount(statusPath) == 1; }));
    }
    if (how == u"cancel")
        cancel.cancel();
    else
        m_server->close();
    // Without any time passing on the clock.
    QVERIFY(spinUntil([&] { return restart.isDone(); }, 2s));
    QCOMPARE(outcomeOf(restart), u"cancelled"_s);
    // Ending must also take the sleep off the clock and send no further poll, so the count stays
    // where it was at the interruption.
    QCOMPARE(m_clock->pendingSleepCount(), 0);
    QCOMPARE(requestCount(statusPath), duringRequest ? 1 : 0);
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(CompanionLifecycleTest)
#include "tst_companionlifecycle.moc"
