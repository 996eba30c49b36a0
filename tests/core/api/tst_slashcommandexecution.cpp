/*
 * Runs slash commands through VoderiClient against a simulated server and compares a text form of
 * each outcome with the expected one. A test scripts the simulator's replies, takes an activity
 * snapshot of the chat, executes the command with that snapshot and then looks at what the
 * simulator recorded. Replies and chat status have to be set before the command starts, because
 * the snapshot is taken once per test and then reused. Timeouts and polling run on a test clock,
 * so a test that needs time to pass advances it by hand. Most tests are tables whose rows hold the
 * input, the scripted reply and the expected text.
 */
#include "ActivityObservation.h"
#include "CommandResultText.h"
#include "Outcome.h"
#include "RunTask.h"
#include "SimCommandMethods.h"
#include "SimFixture.h"
#include "SimGatewayRestart.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The chat goes by two ids. The client is called with this one, which also appears in the path of
// the rename request.
const QString chat = u"s1"_s;
// The id that gateway requests carry as session_id for the same chat.
const QString runtime = u"runtime-s1"_s;
// Handed to the server's options in init. The "no reply" row advances the test clock by exactly
// this much to make a silent request time out.
constexpr auto gatewayTimeout = 60s;

// The client's commands that the server runs or that act on the running reply are in the catalog
// only when the server lists them.
const QByteArray baseCatalog = R"({"pairs":[["/status","Show session status"],["/title","Rename this conversation"],
    ["/stop","Stop the response"],["/steer","Steer the response"],["/s","Steer"],["/reload-mcp","Reload MCP servers"],
    ["/clear","Clear the screen"],["/deploy","Deploy the project"]],"warning":"Plugin commands are loading"})";
// The help text expected for the base catalog: seven of its eight commands in server order, then
// the four the client adds. /clear is left out because the client marks it unavailable.
const QString baseHelp = u"/status — Show session status\n"
                         u"/title — Rename this conversation\n"
                         u"/stop — Stop the response\n"
                         u"/steer — Steer the response\n"
                         u"/s — Steer\n"
                         u"/reload-mcp — Reload MCP servers\n"
                         u"/deploy — Deploy the project\n"
                         u"/restart — Restart this server’s Voderi gateway\n"
                         u"/new — Start a fresh chat and keep this conversation\n"
                         u"/model — Choose this chat’s model\n"
                         u"/help — Show available commands"_s;
const QString restartQuestion = u"Restart Voderi’s messaging gateway on this server? Other chats may be interrupted. "
                                u"To refresh MCP tools in open sessions, use /reload-mcp instead."_s;
// This question comes out of the server's reply. When a confirm_required reply carries no message,
// the client reports commandUncertain and does not ask in words of its own.
const QString reloadQuestion = u"Reloading MCP servers interrupts running tools. Reload now?"_s;
// The text the client shows when the reload succeeds without a usable message, for example when
// the message is a number.
const QString reloaded = u"output «MCP servers reloaded. Use /tools to check available tools.»"_s;

// Turns a returned result and a thrown error into one string, so a single table column can expect
// either. Waits for the task through result().
QString resultOrOutcome(StartedTask<SlashCommandResult> &task)
{
    try {
        return commandResultText(task.result());
    } catch (...) {
        return outcomeText(std::current_exception());
    }
}

} // namespace

// Running slash commands in a chat against the simulator: the commands the client runs itself,
// the server's commands with their aliases and fallback, confirmations, busy chats and the
// mapping of the server's failures.
class SlashCommandExecutionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees requests, scripts or clock time left by another.
    void init();
    // Runs after every row too, including one that failed halfway, so it has to cope with an
    // observation that was not created.
    void cleanup();
    void catalogOfTheChat();
    void catalogNeedsAUsableActivity();
    void clientCommands_data();
    void clientCommands();
    void restart_data();
    void restart();
    void reloadMCP_data();
    void reloadMCP();
    void reloadAfterTheServerAsks();
    void title_data();
    void title();
    void busyChat_data();
    void busyChat();
    void serverResults_data();
    void serverResults();
    void genericRunnerFallback_data();
    void genericRunnerFallback();
    void dispatchFailures_data();
    void dispatchFailures();
    void aliases_data();
    void aliases();

private:
    // Scripts the command methods; the base catalog unless the scenario has a catalog of its own.
    void script(QByteArrayView scenario = "{}");
    // The snapshot of an observation that runs until the test ends.
    SessionActivity activity();
    // Launches the command and returns while it may still be running, for tests that cancel it or
    // move the clock in between.
    StartedTask<SlashCommandResult> start(const QString &input, bool confirmed = false, CancellationToken token = {});
    // Runs the command to its end and gives the result or the failure as text.
    QString run(const QString &input, bool confirmed = false);
    // The command methods the client sent, in order.
    QStringList sent() const;
    // Gives one entry per recorded request. Comparing the whole list with a single expected object
    // therefore also checks that the method was sent exactly once.
    QList<JSONValue> params(const QString &method) const { return m_fixture->sim->commands().params(method); }
    // Counts on the first gateway connection, so use it after activity() has opened that
    // connection. It also covers methods that sent() does not list, such as session.interrupt.
    int gatewayRequests(const QString &method) const
    {
        return int(m_fixture->sim->gateway().connections().value(0)->requests(method).size());
    }

    std::unique_ptr<SimFixture> m_fixture;
    // Shared with the server through its options, so advancing it here moves the server's timeouts
    // and polling.
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<DashboardServer> m_server;
    // Optional so that each test can build its own client and cleanup can destroy it before
    // releasing the server.
    std::optional<VoderiClient> m_client;
    // Empty until activity() is first called. Keeping it alive keeps the snapshot's gateway open;
    // cancelling it closes that gateway.
    std::unique_ptr<ActivityObservation> m_observation;
};

void SlashCommandExecutionTest::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_clock = std::make_shared<TestClock>();
    // The long-lived objects are built in order of need: the server takes the simulator's
    // connection and the clock, and the client takes the server.
    m_server = DashboardServer::create(
        m_fixture->connection(), SimFixture::tokenCredentials(), DashboardServer::Options{m_clock, gatewayTimeout});
    // This profile name is what the tests later expect as "profile" in request parameters and as
    // the profile whose gateway was restarted.
    m_client.emplace(AgentProfile(u"coder"_s, std::nullopt, std::nullopt), m_server);
    script();
}

void SlashCommandExecutionTest::cleanup()
{
    // The observation was built from the client, so it goes first. The server is then closed and
    // pending events are drained while client, server and simulator still exist, so that late
    // callbacks do not meet destroyed objects.
    m_observation.reset();
    m_server->close();
    drainEvents();
    m_client.reset();
    m_server.reset();
    m_fixture.reset();
}

void SlashCommandExecutionTest::script(QByteArrayView scenario)
{
    // Parses the scenario so that a default can be added. "{}" ends up holding just the base
    // catalog, while {"dispatch":...} keeps its dispatch part and gains the catalog next to it.
    JSONObject members = JSONValue::parse(scenario).object();
    if (!members.contains(u"catalog"))
        members.insert(u"catalog"_s, JSONObject{{u"result"_s, JSONValue::parse(baseCatalog)}});
    // Hands over the complete scenario, so a test that scripts twice has to give everything it
    // needs in the second call.
    m_fixture->sim->commands().setScenario(members);
}

SessionActivity SlashCommandExecutionTest::activity()
{
    // The observation is created on the first call and reused afterwards, so commands in one test
    // share one gateway connection.
    if (!m_observation)
        m_observation = std::make_unique<ActivityObservation>(*m_client, chat);
    // QVERIFY cannot be used in a function that returns a value, so a missing snapshot aborts the
    // whole run.
    if (!m_observation->waitFor(1))
        qFatal("the chat's activity was not observed");
    // Returns the first snapshot even if later ones have arrived. A test that wants a busy chat
    // must therefore set the status before its first call, as busyChat() does.
    return m_observation->snapshots().constFirst();
}

StartedTask<SlashCommandResult> SlashCommandExecutionTest::start(
    const QString &input, bool confirmed, CancellationToken token)
{
    // Input that does not parse as a command is a mistake in the table, not a case under test, so
    // it stops the run.
    const auto command = SlashCommand::parse(input);
    if (!command)
        qFatal("not a command: %s", qPrintable(input));
    // activity() is evaluated before the command is launched, so the chat is already observed when
    // the first request goes out.
    return StartedTask<SlashCommandResult>(
        m_client->executeCommand(*command, chat, activity(), confirmed, std::move(token)));
}

QString SlashCommandExecutionTest::run(const QString &input, bool confirmed)
{
    auto task = start(input, confirmed);
    return resultOrOutcome(task);
}

QStringList SlashCommandExecutionTest::sent() const
{
    // Lists what the simulator's command part recorded. Interrupts, steering and the rename over
    // HTTP do not show up here, which is why /stop, /steer and /title are expected to leave just
    // the catalog request.
    QStringList methods;
    for (const SimRequest &request : m_fixture->sim->commands().requests())
        methods.append(request.method);
    return methods;
}

void SlashCommandExecutionTest::catalogOfTheChat()
{
    const SlashCommandCatalog catalog = runTask(m_client->commandCatalog(chat, activity()));
    // Eight entries come from the server and four are added by the client: /restart, /new, /model
    // and /help. 8 + 4 = 12.
    QCOMPARE(catalog.items().size(), 12);
    QCOMPARE(catalog.items()[0], (SlashCommandCatalog::Item{u"/status"_s, u"Show session status"_s, false}));
    // Index 6 is /clear. It stays in the catalog but is flagged, and the help text skips it.
    QVERIFY(catalog.items()[6].unavailable);
    QCOMPARE(catalog.warning(), u"Plugin commands are loading"_s);
    // On the activity's own connection, with the runtime session and the bot.
    QCOMPARE(gatewayRequests(u"commands.catalog"_s), 1);
    // The session_id is the runtime id, although the client was asked with the chat's id.
    QCOMPARE(
        params(u"commands.catalog"_s), (QList<JSONValue>{JSONObject{{"session_id", runtime}, {"profile", "coder"}}}));

    // A catalog reply without "pairs" is an invalid response, not an empty catalog.
    script(R"({"catalog":{"result":{"commands":[]}}})");
    QCOMPARE(outcomeOf(m_client->commandCatalog(chat, activity())), u"invalidResponse"_s);
    // A catalog request that the server refuses passes on the server's code and message.
    script(R"({"catalog":{"error":{"code":4100,"message":"Catalog busy"}}})");
    QCOMPARE(outcomeOf(m_client->commandCatalog(chat, activity())), u"server 4100: Catalog busy"_s);
}

void SlashCommandExecutionTest::catalogNeedsAUsableActivity()
{
    const SessionActivity snapshot = activity();
    SessionActivity otherChat = snapshot;
    // The snapshot now names s2 while the calls below ask for s1. The client has to notice the
    // mismatch before it uses the snapshot's gateway.
    otherChat.sessionID = u"s2"_s;
    QCOMPARE(outcomeOf(m_client->commandCatalog(chat, otherChat)), u"activityUnavailable"_s);
    const auto command = SlashCommand::parse(u"/help"_s);
    QCOMPARE(outcomeOf(m_client->executeCommand(*command, chat, otherChat, false)), u"activityUnavailable"_s);
    // The snapshot itself is unchanged after this, but its gateway closes a little later, hence
    // the wait. The chat id matches again, so the closed gateway is the sole reason for the
    // refusal.
    m_observation->cancel();
    QVERIFY(spinUntil([&] { return !snapshot.gateway->isOpen(); }));
    QCOMPARE(outcomeOf(m_client->executeCommand(*command, chat, snapshot, false)), u"activityUnavailable"_s);
    // All three calls were turned down before a request went out, so not even the catalog was
    // fetched.
    QVERIFY(sent().isEmpty());
}

void SlashCommandExecutionTest::clientCommands_data()
{
    // The interrupts column counts session.interrupt requests, the one gateway effect expected in
    // this table.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("interrupts");
    QTest::newRow("commands is help") << u"/commands"_s << false << u"output «"_s + baseHelp + u'»' << 0;
    QTest::newRow("help ignores its argument") << u"/help me"_s << false << u"output «"_s + baseHelp + u'»' << 0;
    QTest::newRow("reset") << u"/reset"_s << false << u"newChat"_s << 0;
    // Command names ignore case, so /NEW works like /new.
    QTest::newRow("new in capitals") << u"/NEW"_s << false << u"newChat"_s << 0;
    // /new, /model and /restart refuse an argument, while /help and /stop ignore theirs.
    QTest::newRow("new with an argument") << u"/new chat"_s << false << u"commandUnavailable"_s << 0;
    QTest::newRow("model") << u"/model"_s << false << u"modelPicker"_s << 0;
    QTest::newRow("model with an argument") << u"/model gpt-5"_s << false << u"commandUnavailable"_s << 0;
    QTest::newRow("title without a name") << u"/title"_s << false << u"output «Usage: /title <name>»"_s << 0;
    QTest::newRow("restart asks") << u"/restart"_s << false
                                  << u"confirm «"_s + restartQuestion + u"» command «/restart»"_s << 0;
    // Confirmed on purpose: the argument is refused even when the user has already agreed, and the
    // restart does not happen.
    QTest::newRow("restart with an argument") << u"/restart now"_s << true << u"commandUnavailable"_s << 0;
    // Unlike the command's name, the word "now" is matched with its case, so NOW counts as an
    // unknown argument and nothing is reloaded.
    QTest::newRow("reload-mcp NOW") << u"/reload-mcp NOW"_s << false << u"commandUnavailable"_s << 0;
    // The interrupt is sent although the chat is idle, and the argument is dropped.
    QTest::newRow("stop") << u"/stop please"_s << false << u"output «Stop requested for this response.»"_s << 1;
    QTest::newRow("steer without text") << u"/steer"_s << false << u"invalidResponse"_s << 0;
    // /s works as /steer. With no reply running there is nothing to steer, so the text is
    // rejected.
    QTest::newRow("steering an idle chat") << u"/s go left"_s << false << u"steeringRejected"_s << 0;
    // Listed by the server but flagged by the client. The outcome is the same as for the unlisted
    // command in the next row.
    QTest::newRow("unavailable") << u"/clear"_s << false << u"commandUnavailable"_s << 0;
    QTest::newRow("not in the catalog") << u"/nope"_s << false << u"commandUnavailable"_s << 0;
}

void SlashCommandExecutionTest::clientCommands()
{
    QFETCH(QString, input);
    QFETCH(bool, confirmed);
    QFETCH(QString, result);
    QFETCH(int, interrupts);
    QCOMPARE(run(input, confirmed), result);
    // One catalog per execution, and nothing of the command itself goes to the server.
    QCOMPARE(sent(), QStringList{u"commands.catalog"_s});
    // sent() does not see interrupts, so they are counted on the gateway connection.
    QCOMPARE(gatewayRequests(u"session.interrupt"_s), interrupts);
    QCOMPARE(m_fixture->sim->gatewayRestart().restartedProfiles(), QStringList{});
}

void SlashCommandExecutionTest::restart_data()
{
    QTest::addColumn<QString>("input");
    // The exit code the simulated restart action reports when it ends. Zero is success.
    QTest::addColumn<std::optional<qint64>>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("restarts");
    QTest::newRow("confirmed") << u"/restart"_s << std::optional<qint64>(0) << u"output «Voderi gateway restarted.»"_s
                               << 1;
    // The restart was requested before it failed, so one restart is recorded and the client cannot
    // say what state the gateway is in.
    QTest::newRow("restart fails") << u"/restart"_s << std::optional<qint64>(1) << u"commandUncertain"_s << 1;
    // Alias steps run unconfirmed, so an aliased restart always asks.
    QTest::newRow("aliased") << u"/rs"_s << std::optional<qint64>(0)
                             << u"confirm «"_s + restartQuestion + u"» command «/restart»"_s << 0;
}

void SlashCommandExecutionTest::restart()
{
    QFETCH(QString, input);
    QFETCH(std::optional<qint64>, exitCode);
    QFETCH(QString, result);
    QFETCH(int, restarts);
    // The catalog holds just /rs, yet /restart still runs, because the client adds it itself. The
    // dispatch part turns /rs into /restart.
    script(R"({"catalog":{"result":{"pairs":[["/rs","Restart"]]}},
               "dispatch":{"rs":{"result":{"type":"alias","target":"/restart"}}}})");
    SimGatewayRestart::Script restartScript;
    // No poll finds the action still running, so its exit code is there at the first one.
    restartScript.runningPolls = 0;
    restartScript.exitCode = exitCode;
    m_fixture->sim->gatewayRestart().setScript(restartScript);

    // Confirmed in every row. The aliased row shows that this consent does not carry over to the
    // command the alias leads to.
    auto task = start(input, true);
    // The restart action ends at its first status poll, a second after the restart: pass that
    // second once the restart and the activity observation both wait for it.
    QVERIFY(spinUntil([&] {
        // The aliased row finishes with a question and without a restart, so being done has to end
        // the wait as well.
        return task.isDone()
            || (!m_fixture->sim->gatewayRestart().restartedProfiles().isEmpty() && m_clock->pendingSleepCount() == 2);
    }));
    // Advancing before both sleeps were registered could leave the poll waiting for time that has
    // already passed.
    if (!task.isDone())
        m_clock->advance(1s);
    QCOMPARE(resultOrOutcome(task), result);
    QCOMPARE(m_fixture->sim->gatewayRestart().restartedProfiles().size(), restarts);
    if (restarts > 0)
        QCOMPARE(m_fixture->sim->gatewayRestart().restartedProfiles(), QStringList{u"coder"_s});
}

void SlashCommandExecutionTest::reloadMCP_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("confirmed");
    // The scenario's "ask" part answers a request with confirm false, and "confirmed" answers one
    // with confirm true. Rows with "{}" use the simulator's own replies.
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("result");
    // The value expected in the request's confirm parameter. It is true when the call was
    // confirmed or the argument was "now".
    QTest::addColumn<bool>("confirmSent");
    QTest::newRow("asks first") << u"/reload-mcp"_s << false << "{}"_ba
                                << u"confirm «"_s + reloadQuestion + u"» command «/reload-mcp»"_s << false;
    QTest::newRow("confirmed") << u"/reload-mcp"_s << true << "{}"_ba << reloaded << true;
    QTest::newRow("now needs no confirmation") << u"/reload-mcp now"_s << false << "{}"_ba << reloaded << true;
    QTest::newRow("ok with a message") << u"/reload-mcp now"_s << false
                                       << R"({"confirmed":{"result":{"status":"ok","message":"2 servers"}}})"_ba
                                       << u"output «2 servers»"_s << true;
    QTest::newRow("ok, message not a string")
        << u"/reload-mcp now"_s << false << R"({"confirmed":{"result":{"status":"ok","message":2}}})"_ba << reloaded
        << true;
    QTest::newRow("confirmation without a message")
        << u"/reload-mcp"_s << false << R"({"ask":{"result":{"status":"confirm_required"}}})"_ba
        << u"commandUncertain"_s << false;
    // Any status here other than "ok" after a confirmed reload is uncertain, and the server's
    // message is not shown.
    QTest::newRow("another status") << u"/reload-mcp now"_s << false
                                    << R"({"confirmed":{"result":{"status":"failed","message":"x"}}})"_ba
                                    << u"commandUncertain"_s << true;
    QTest::newRow("not an object") << u"/reload-mcp now"_s << false << R"({"confirmed":{"result":["ok"]}})"_ba
                                   << u"commandUncertain"_s << true;
    QTest::newRow("refused") << u"/reload-mcp now"_s << false
                             << R"({"confirmed":{"error":{"code":4100,"message":"MCP disabled"}}})"_ba
                             << u"server 4100: MCP disabled"_s << true;
    QTest::newRow("not offered") << u"/reload-mcp now"_s << false
                                 << R"({"confirmed":{"error":{"code":-32601,"message":"Method not found"}}})"_ba
                                 << u"commandUnavailable"_s << true;
}

void SlashCommandExecutionTest::reloadMCP()
{
    QFETCH(QString, input);
    QFETCH(bool, confirmed);
    QFETCH(QByteArray, scenario);
    QFETCH(QString, result);
    QFETCH(bool, confirmSent);
    script("{\"reload\":" + scenario + "}");
    QCOMPARE(run(input, confirmed), result);
    // One request with the expected flag: the client does not repeat the reload after a failure,
    // nor confirm by itself after being asked.
    QCOMPARE(params(u"reload.mcp"_s),
        (QList<JSONValue>{JSONObject{{"session_id", runtime}, {"profile", "coder"}, {"confirm", confirmSent}}}));
}

void SlashCommandExecutionTest::reloadAfterTheServerAsks()
{
    auto task = start(u"/reload-mcp"_s);
    const SlashCommandResult asked = task.result();
    // Points into asked, so asked has to stay alive until the confirmed command has been started
    // below.
    const auto *confirm = std::get_if<SlashCommandResult::Confirm>(&asked.action);
    QVERIFY(confirm);
    QCOMPARE(confirm->message, reloadQuestion);
    // Runs the very command that the question carried, now confirmed, as a user interface would
    // after the user agrees.
    const SlashCommandResult done = runTask(m_client->executeCommand(confirm->command, chat, activity(), true));
    QCOMPARE(commandResultText(done), reloaded);
    // The confirmed run is a complete second execution, so it fetches the catalog again before it
    // reloads.
    QCOMPARE(sent(), (QStringList{u"commands.catalog"_s, u"reload.mcp"_s, u"commands.catalog"_s, u"reload.mcp"_s}));
    QCOMPARE(params(u"reload.mcp"_s)[0][u"confirm"], JSONValue(false));
    QCOMPARE(params(u"reload.mcp"_s)[1][u"confirm"], JSONValue(true));
}

void SlashCommandExecutionTest::title_data()
{
    // The HTTP status with which the simulator fails the rename, or 0 to let it succeed.
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("title");
    QTest::newRow("renamed") << 0 << u"output «Conversation renamed to My  Project.»"_s << u"My  Project"_s;
    // A refusal and a server error end alike, and the simulator keeps the old title "First".
    QTest::newRow("refused") << 409 << u"commandUncertain"_s << u"First"_s;
    QTest::newRow("server error") << 500 << u"commandUncertain"_s << u"First"_s;
}

void SlashCommandExecutionTest::title()
{
    QFETCH(int, failure);
    QFETCH(QString, result);
    QFETCH(QString, title);
    if (failure)
        m_fixture->sim->failNextSessionWrite(failure, u"revision_conflict"_s);
    // The name is trimmed at both ends but keeps its inner spacing: "  My  Project \n" becomes "My
    // Project". /Title in mixed case is still the client's /title.
    QCOMPARE(run(u"/Title  My  Project \n"_s), result);
    QCOMPARE(m_fixture->sim->data().session(chat)->title, title);
    // One request even when it fails, so the rename is not retried.
    QCOMPARE(m_fixture->sim->requestCount("PATCH", "/api/sessions/s1"), 1);
    QCOMPARE(sent(), QStringList{u"commands.catalog"_s});
}

void SlashCommandExecutionTest::busyChat_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("methods");
    const QStringList catalogOnly{u"commands.catalog"_s};
    // The busy check comes after the catalog is fetched and before the command acts, so the
    // refused commands leave one request behind.
    QTest::newRow("title") << u"/title x"_s << u"sessionBusy"_s << catalogOnly;
    QTest::newRow("new") << u"/new"_s << u"sessionBusy"_s << catalogOnly;
    QTest::newRow("restart") << u"/restart"_s << u"sessionBusy"_s << catalogOnly;
    QTest::newRow("reload-mcp") << u"/reload-mcp now"_s << u"sessionBusy"_s << catalogOnly;
    QTest::newRow("server command") << u"/deploy"_s << u"sessionBusy"_s << catalogOnly;
    // /status is the server command in this table that may run beside a reply. It is dispatched
    // first and then handed to the generic runner.
    QTest::newRow("status passes") << u"/status"_s << u"output «/status done.»"_s
                                   << QStringList{u"commands.catalog"_s, u"command.dispatch"_s, u"slash.exec"_s};
    QTest::newRow("stop passes") << u"/stop"_s << u"output «Stop requested for this response.»"_s << catalogOnly;
    QTest::newRow("steer passes") << u"/steer  go left"_s << u"output «Steering accepted by Voderi.»"_s << catalogOnly;
    QTest::newRow("help passes") << u"/help"_s << u"output «"_s + baseHelp + u'»' << catalogOnly;
}

void SlashCommandExecutionTest::busyChat()
{
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QStringList, methods);
    // Has to come before the first activity() call, because the snapshot taken there is the one
    // run() uses.
    m_fixture->sim->agent().setStatus(runtime, u"working"_s);
    QVERIFY(activity().isBusy());
    QCOMPARE(run(input), result);
    QCOMPARE(sent(), methods);
    // The confirming text alone would not prove that the interrupt reached the running reply, so
    // the simulated agent's status is checked too.
    if (input == u"/stop")
        QCOMPARE(m_fixture->sim->agent().status(runtime), u"idle"_s);
}

void SlashCommandExecutionTest::serverResults_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    // Without a "display" text, the message itself is displayed.
    QTest::newRow("send") << R"({"type":"send","message":"Deploy to staging","notice":"From a template"})"_ba
                          << u"send «Deploy to staging» display «Deploy to staging» notice «From a template»"_s;
    QTest::newRow("skill") << R"({"type":"skill","message":"Use the deploy skill","display":"/deploy fast"})"_ba
                           << u"send «Use the deploy skill» display «/deploy fast» notice -"_s;
    QTest::newRow("prefill") << R"({"type":"prefill","message":"Deploy what?"})"_ba
                             << u"prefill «Deploy what?» notice -"_s;
    // The warning is added to the output after a blank line.
    QTest::newRow("exec") << R"({"type":"exec","output":"Deployed","warning":"Slow"})"_ba
                          << u"output «Deployed\n\nSlow»"_s;
    // An empty output is still a valid result, unlike a missing one in the "empty" row.
    QTest::newRow("plugin") << R"({"type":"plugin","output":""})"_ba << u"output «»"_s;
    QTest::newRow("untyped") << R"({"output":"Deployed"})"_ba << u"output «Deployed»"_s;
    // The type is matched with its case. The command has already been sent by then, so an
    // unreadable reply leaves its effect uncertain and is not reported as invalid.
    QTest::newRow("unreadable") << R"({"type":"Send","message":"x"})"_ba << u"commandUncertain"_s;
    QTest::newRow("empty") << "{}"_ba << u"commandUncertain"_s;
    QTest::newRow("null") << "null"_ba << u"commandUncertain"_s;
}

void SlashCommandExecutionTest::serverResults()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    script(R"({"dispatch":{"deploy":{"result":)" + reply + "}}}");
    // The name is sent in lower case without its slash, and the argument is trimmed outside only:
    // "/Deploy  fast  now " gives "deploy" and "fast  now".
    QCOMPARE(run(u"/Deploy  fast  now "_s), result);
    QCOMPARE(sent(), (QStringList{u"commands.catalog"_s, u"command.dispatch"_s}));
    QCOMPARE(params(u"command.dispatch"_s),
        (QList<JSONValue>{
            JSONObject{{"session_id", runtime}, {"profile", "coder"}, {"name", "deploy"}, {"arg", "fast  now"}}}));
}

void SlashCommandExecutionTest::genericRunnerFallback_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("exec");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("execSent");
    const QByteArray output = R"({"result":{"output":"Deployed by the runner"}})";
    // Code 4018 with this message says that dispatch does not handle the command, so the client
    // tries slash.exec.
    QTest::newRow("runner takes it") << u"not a quick/plugin/skill command: deploy"_s << output
                                     << u"output «Deployed by the runner»"_s << true;
    // The beginning of the message decides; what follows the second slash does not matter. The two
    // rows after this one show that other wording or other case stops at the refusal.
    QTest::newRow("message prefix alone")
        << u"not a quick/plugin/"_s << output << u"output «Deployed by the runner»"_s << true;
    QTest::newRow("another message") << u"unknown command"_s << output << u"server 4018: unknown command"_s << false;
    QTest::newRow("message in capitals") << u"Not a quick/plugin/skill command"_s << output
                                         << u"server 4018: Not a quick/plugin/skill command"_s << false;
    QTest::newRow("runner result unreadable")
        << u"not a quick/plugin/x"_s << R"({"result":{"output":1}})"_ba << u"commandUncertain"_s << true;
    // Aliases are followed when they come from command.dispatch. The same reply from the runner
    // counts as unreadable.
    QTest::newRow("runner alias not followed")
        << u"not a quick/plugin/x"_s << R"({"result":{"type":"alias","target":"/status"}})"_ba << u"commandUncertain"_s
        << true;
    QTest::newRow("runner refuses") << u"not a quick/plugin/x"_s
                                    << R"({"error":{"code":4100,"message":"Runner busy"}})"_ba
                                    << u"server 4100: Runner busy"_s << true;
    QTest::newRow("runner fails") << u"not a quick/plugin/x"_s << R"({"error":{"code":500,"message":"Boom"}})"_ba
                                  << u"commandUncertain"_s << true;
    QTest::newRow("runner not offered") << u"not a quick/plugin/x"_s
                                        << R"({"error":{"code":-32601,"message":"Method not found"}})"_ba
                                        << u"commandUnavailable"_s << true;
}

void SlashCommandExecutionTest::genericRunnerFallback()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, exec);
    QFETCH(QString, result);
    QFETCH(bool, execSent);
    // Built as a JSON value, so the message is escaped properly whatever characters a row puts in
    // it.
    const JSONValue refusal = JSONObject{{"error", JSONObject{{"code", 4018}, {"message", message}}}};
    script(R"({"dispatch":{"deploy":)" + refusal.toJson() + R"(},"exec":{"deploy":)" + exec + "}}");
    QCOMPARE(run(u"/deploy fast"_s), result);
    if (!execSent) {
        QCOMPARE(sent(), (QStringList{u"commands.catalog"_s, u"command.dispatch"_s}));
        return;
    }
    QCOMPARE(sent(), (QStringList{u"commands.catalog"_s, u"command.dispatch"_s, u"slash.exec"_s}));
    // The runner gets the whole command line in one string, whereas command.dispatch gets name and
    // argument separately.
    QCOMPARE(params(u"slash.exec"_s),
        (QList<JSONValue>{JSONObject{{"session_id", runtime}, {"profile", "coder"}, {"command", "/deploy fast"}}}));
}

void SlashCommandExecutionTest::dispatchFailures_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    // Builds an error reply with the given code and a fixed message, so the rows differ in the
    // code alone.
    const auto refusal
        = [](qint64 code) { return R"({"error":{"code":)" + QByteArray::number(code) + R"(,"message":"Refused"}})"; };
    QTest::newRow("500") << refusal(500) << u"commandUncertain"_s;
    QTest::newRow("4100") << refusal(4100) << u"server 4100: Refused"_s;
    // Codes from 4000 to 4999 are shown as the server's refusal. The rows for 3999 and 5000 pin
    // both ends of that range from outside.
    QTest::newRow("4000") << refusal(4000) << u"server 4000: Refused"_s;
    QTest::newRow("4999") << refusal(4999) << u"server 4999: Refused"_s;
    QTest::newRow("3999") << refusal(3999) << u"commandUncertain"_s;
    QTest::newRow("5000") << refusal(5000) << u"commandUncertain"_s;
    // An unknown method means the server does not offer the command at all, so it gets an outcome
    // of its own.
    QTest::newRow("-32601") << refusal(-32601) << u"commandUnavailable"_s;
    QTest::newRow("-32700") << refusal(-32700) << u"server -32700: Refused"_s;
    QTest::newRow("-32600") << refusal(-32600) << u"server -32600: Refused"_s;
    QTest::newRow("-32602") << refusal(-32602) << u"server -32602: Refused"_s;
    // Unlike the three codes above, this one does not tell whether the command took effect, so the
    // result stays uncertain.
    QTest::newRow("-32603") << refusal(-32603) << u"commandUncertain"_s;
    QTest::newRow("error as text") << R"({"error":"nope"})"_ba << u"commandUncertain"_s;
    QTest::newRow("no reply") << R"({"silence":true})"_ba << u"commandUncertain"_s;
    QTest::newRow("connection dropped") << R"({"drop":true})"_ba << u"commandUncertain"_s;
    // Same script as "no reply", but the test cancels the command where the other row lets the
    // time run out.
    QTest::newRow("cancelled") << R"({"silence":true})"_ba << u"commandUncertain"_s;
}

void SlashCommandExecutionTest::dispatchFailures()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    script(R"({"dispatch":{"deploy":)" + answer + "}}");
    CancellationSource cancel;
    // Started and not run to its end, because two rows have to act while the request is waiting
    // for its reply.
    auto task = start(u"/deploy"_s, false, cancel.token());
    // Cancelling earlier could stop the command before it was sent, which is a different case.
    // Once the request is out, its effect is unknown and the result must say so.
    QVERIFY(spinUntil([&] { return task.isDone() || !params(u"command.dispatch"_s).isEmpty(); }));
    // The rows are picked by their tags, so renaming "cancelled" or "no reply" in the table leaves
    // that row without its trigger.
    if (QByteArrayView(QTest::currentDataTag()) == "cancelled")
        cancel.cancel();
    else if (QByteArrayView(QTest::currentDataTag()) == "no reply")
        m_clock->advance(gatewayTimeout);
    QCOMPARE(resultOrOutcome(task), result);
    // A failed dispatch is neither repeated nor passed on to the generic runner.
    QCOMPARE(sent(), (QStringList{u"commands.catalog"_s, u"command.dispatch"_s}));
}

void SlashCommandExecutionTest::aliases_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("dispatch");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("dispatched");
    // The target is pasted into the JSON as it is, so it must not contain quotes or backslashes.
    const auto alias
        = [](const char *target) { return R"({"result":{"type":"alias","target":")" + QByteArray(target) + R"("}})"; };
    const QByteArray done = R"({"result":{"output":"done"}})";
    // Four aliases in a row are allowed: a, b, c and d each point onward and e gives the result.
    QTest::newRow("chain of four") << u"/a"_s
                                   << R"({"a":)" + alias("/b") + R"(,"b":)" + alias("/c") + R"(,"c":)" + alias("/d")
            + R"(,"d":)" + alias("/e") + R"(,"e":)" + done + "}"
                                   << u"output «done»"_s << QStringList{"a", "b", "c", "d", "e"};
    // Here e is an alias as well, the fifth. The client gives up after reading it, so f is not
    // dispatched.
    QTest::newRow("chain of five") << u"/a"_s
                                   << R"({"a":)" + alias("/b") + R"(,"b":)" + alias("/c") + R"(,"c":)" + alias("/d")
            + R"(,"d":)" + alias("/e") + R"(,"e":)" + alias("/f") + R"(,"f":)" + done + "}"
                                   << u"commandAliasLoop"_s << QStringList{"a", "b", "c", "d", "e"};
    // The loop is noticed when /a comes up a second time, before it is dispatched again and well
    // below the limit of four.
    QTest::newRow("loop") << u"/a"_s << R"({"a":)" + alias("/b") + R"(,"b":)" + alias("/a") + "}"
                          << u"commandAliasLoop"_s << QStringList{"a", "b"};
    // Names are compared without regard to case, so /A is the same command as /a.
    QTest::newRow("to itself") << u"/a"_s << R"({"a":)" + alias("/A") + "}" << u"commandAliasLoop"_s
                               << QStringList{"a"};
    // The alias's own argument comes first and the user's follows: "/b more" with "x y" dispatches
    // b with "more x y".
    QTest::newRow("argument follows the target")
        << u"/a  x y"_s << R"({"a":)" + alias("/b more") + R"(,"b":)" + done + "}" << u"output «done»"_s
        << QStringList{"a", "b"};
    // The client runs /help itself, so the dispatch of /a is the one server command. The help
    // lists this test's own catalog.
    QTest::newRow("to a client command") << u"/a"_s << R"({"a":)" + alias("/help") + "}"
                                         << u"output «/a — A\n/b — B\n/c — C\n/d — D\n/e — E\n/f — F\n"
                                            u"/restart — Restart this server’s Voderi gateway\n"
                                            u"/new — Start a fresh chat and keep this conversation\n"
                                            u"/model — Choose this chat’s model\n"
                                            u"/help — Show available commands»"_s
                                         << QStringList{"a"};
    // The target has to pass the same check as typed input, and this test's catalog does not offer
    // /clear.
    QTest::newRow("to an unavailable command")
        << u"/a"_s << R"({"a":)" + alias("/clear") + "}" << u"commandUnavailable"_s << QStringList{"a"};
    QTest::newRow("target missing") << u"/a"_s << R"({"a":{"result":{"type":"alias"}}})"_ba << u"commandUncertain"_s
                                    << QStringList{"a"};
    QTest::newRow("target not a string") << u"/a"_s << R"({"a":{"result":{"type":"alias","target":["/b"]}}})"_ba
                                         << u"commandUncertain"_s << QStringList{"a"};
    // "//b" does not parse as a command. Like a missing target, it is a reply the client cannot
    // use.
    QTest::newRow("target forms no command")
        << u"/a"_s << R"({"a":)" + alias("//b") + "}" << u"commandUncertain"_s << QStringList{"a"};
}

void SlashCommandExecutionTest::aliases()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, dispatch);
    QFETCH(QString, result);
    QFETCH(QStringList, dispatched);
    script(R"({"catalog":{"result":{"pairs":[["/a","A"],["/b","B"],["/c","C"],["/d","D"],["/e","E"],["/f","F"]]}},
               "dispatch":)"
        + dispatch + "}");
    QCOMPARE(run(input), result);
    QStringList names;
    QStringList arguments;
    for (const JSONValue &request : params(u"command.dispatch"_s)) {
        // A missing or non-string member becomes an empty string, so the comparison below fails
        // with a readable difference.
        names.append(request[u"name"].string().value_or(QString()));
        arguments.append(request[u"arg"].string().value_or(QString()));
    }
    QCOMPARE(names, dispatched);
    if (QByteArrayView(QTest::currentDataTag()) == "argument follows the target")
        QCOMPARE(arguments, (QStringList{u"x y"_s, u"more x y"_s}));
    // The whole chain works from one catalog, which is not fetched again for each alias.
    QCOMPARE(sent().count(u"commands.catalog"_s), 1);
}

// Creates a QCoreApplication without any GUI, enough for the event loop the tasks and spinUntil
// need. The moc file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SlashCommandExecutionTest)
#include "tst_slashcommandexecution.moc"
