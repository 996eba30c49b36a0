/*
 * Drives slash commands from the composer through a Conversation to the simulated server and
 * compares what the user is left with. Most tests set the server's answers with script(), call
 * observe() to get the activity that server commands need, then submit with run() and wait. The
 * function outcome() folds output, confirmation, action, error and draft into one string, so a
 * data row states the complete result. Tests about timing submit by hand instead, because they
 * must act while the command is still running.
 */
#include "ConversationFixture.h"
#include "RunTask.h"
#include "SimCommandMethods.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = VoderiError::Kind;

namespace {

// Completes the turn at once, so a test whose command sends a prompt can wait for sending to end.
const QByteArray replies = R"({"steps":[{"event":{"type":"message.complete","payload":{"text":"Done"}}}]})";

// The outcome of a command, one part per line of " | ".
QString outcome(const Conversation &conversation)
{
    // The draft part is always present and the others appear only when set, in a fixed order. A
    // row such as "output /status «/status done.» | draft «»" therefore also proves that there was
    // no error, confirmation or action.
    QStringList parts;
    if (const auto &output = conversation.commandOutput()) {
        parts.append(u"output %1 «%2»"_s.arg(output->command, output->text)
            + (output->preparedText ? u" prepared «%1»"_s.arg(*output->preparedText) : QString()));
    }
    if (const auto &confirmation = conversation.commandConfirmation()) {
        parts.append(u"confirm %1 «%2» original «%3»"_s.arg(
            confirmation->command.text(), confirmation->message, confirmation->original));
    }
    // Two kinds are told apart here: whatever is not newChat prints as the model picker.
    if (const auto &action = conversation.commandAction())
        parts.append(action->kind == CommandAction::Kind::newChat ? u"action newChat"_s : u"action modelPicker"_s);
    if (const auto &error = conversation.error())
        parts.append(u"error "_s + *error);
    parts.append(u"draft «%1»"_s.arg(conversation.draft()));
    return parts.join(u" | "_s);
}

// The scenario's commands run on a server that lists these in its catalog.
void script(ConversationFixture &fixture, const QByteArray &scenario)
{
    JSONObject commands = JSONValue::parse(scenario).object();
    // A scenario without a catalog of its own gets this default, so "{}" still yields a server
    // that lists commands. A scenario that brings the key, as in catalogFailure(), keeps its own
    // answer.
    if (!commands.contains(u"catalog")) {
        commands.insert(u"catalog"_s, JSONValue::parse(R"({"result":{"pairs":[["/deploy","Deploy the project"],
            ["/plan","Plan a change"],["/a","First"],["/b","Second"],["/status","Show session status"],
            ["/help","Show available commands"],["/reload-mcp","Reload MCP servers"],["/clear","Clear"]]}})"));
    }
    fixture.simulator().commands().setScenario(commands);
}

// Types the command, sends it from the composer and waits for its end.
bool run(ConversationFixture &fixture, const QString &typed)
{
    fixture.conversation->setDraft(typed);
    // The conversation is marked as executing before submit() returns, so the wait below cannot
    // end before a server command has begun. A true result means that nothing runs any more, not
    // that the command succeeded: a command that waits for confirmation also ends the wait.
    fixture.conversation->submit();
    return spinUntil([&] { return !fixture.conversation->isExecutingCommand(); });
}

QString messageText(Kind kind)
{
    // Taken from the error type itself, so expectations follow a change of wording.
    return VoderiError(kind).message();
}

} // namespace

// Slash commands from the composer against the simulator: every kind of result, confirmation,
// failures and when the typed command returns to the composer, and the command catalog.
class ConversationCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the suffix _data first and then runs its partner once for each
    // row, so the two names must stay in step.
    void results_data();
    void results();
    void runningShowsAndCountsOnce();
    void sendResult_data();
    void sendResult();
    void sendResultWhileBusy();
    void confirmation();
    void runsOnWhenTheChatIsNoLongerObserved_data();
    void runsOnWhenTheChatIsNoLongerObserved();
    void cancelledConfirmation_data();
    void cancelledConfirmation();
    void failuresRestoreTheCommand_data();
    void failuresRestoreTheCommand();
    void prefillKeepsANewerDraft();
    void withoutActivity();
    void withAnAttachment();
    void catalog();
    void catalogFailure();
};

void ConversationCommandsTest::results_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("expected");

    // The two spaces between command and argument come back as one: "/deploy  fast" is reported as
    // "/deploy fast".
    QTest::newRow("output") << u"/deploy  fast"_s
                            << R"({"dispatch":{"deploy":{"result":{"type":"exec","output":"Deployed"}}}})"_ba
                            << u"output /deploy fast «Deployed» | draft «»"_s;
    // The scenario sets no answer for /status, so the text is the simulator's own.
    QTest::newRow("runner output") << u"/status"_s << "{}"_ba << u"output /status «/status done.» | draft «»"_s;
    // Without a notice from the server a standard sentence is shown. The message goes to two
    // places, the output's prepared text and the empty composer.
    QTest::newRow("prefill") << u"/plan"_s
                             << R"({"dispatch":{"plan":{"result":{"type":"prefill","message":"Plan the release"}}}})"_ba
                             << u"output /plan «Voderi prepared a draft. Review it before sending.» prepared «Plan the "
                                u"release» | draft «Plan the release»"_s;
    // The server's notice takes the place of the standard sentence; the prepared text is handled
    // as before.
    QTest::newRow("prefill with a notice")
        << u"/plan"_s
        << R"({"dispatch":{"plan":{"result":{"type":"prefill","message":"Plan it","notice":"Template"}}}})"_ba
        << u"output /plan «Template» prepared «Plan it» | draft «Plan it»"_s;
    // This and the next row end in an action for the user interface and leave no output.
    QTest::newRow("new chat") << u"/new"_s << "{}"_ba << u"action newChat | draft «»"_s;
    QTest::newRow("model picker") << u"/model"_s << "{}"_ba << u"action modelPicker | draft «»"_s;
    // The command text is trimmed for display, but the original keeps its two leading spaces, so
    // that a cancelled confirmation can give back exactly what was typed.
    QTest::newRow("confirmation") << u"  /reload-mcp"_s << "{}"_ba
                                  << u"confirm /reload-mcp «Reloading MCP servers interrupts running tools. Reload "
                                     u"now?» original «  /reload-mcp» | draft «»"_s;
}

void ConversationCommandsTest::results()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, scenario);

    ConversationFixture fixture;
    script(fixture, scenario);
    QVERIFY(fixture.observe());
    QVERIFY(run(fixture, typed));
    QTEST(outcome(*fixture.conversation), "expected");
    // Every row counts as one sent message, even a command that ends in an action or a
    // confirmation, while the transcript below stays empty.
    QCOMPARE(fixture.conversation->sentMessageCount(), 1);
    QVERIFY(fixture.conversation->messages().isEmpty());
}

void ConversationCommandsTest::runningShowsAndCountsOnce()
{
    ConversationFixture fixture;
    // The delay keeps the command running while the checks after submit() are made.
    script(fixture, R"({"dispatch":{"deploy":{"result":{"type":"exec","output":"Deployed"},"delay":200}}})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // An old error is planted so that the test can see the new submission clear it.
    conversation.setError(u"Old failure"_s);
    conversation.setDraft(u"/deploy"_s);
    const qint64 revision = conversation.composerRevision();

    conversation.submit();
    QVERIFY(conversation.isExecutingCommand());
    // Taking the command out of the composer counts as exactly one change, although the draft is
    // emptied and the command started in the same call.
    QCOMPARE(conversation.composerRevision(), revision + 1);
    QVERIFY(!conversation.error());
    QVERIFY(!conversation.canRunCommand());
    QVERIFY(!conversation.canSwitchBot());
    // A second command while one runs does nothing.
    conversation.setDraft(u"/status"_s);
    conversation.submit();
    // The refused command stays in the composer, so the user can send it once the first has ended.
    QCOMPARE(conversation.draft(), u"/status"_s);
    QVERIFY(spinUntil([&] { return !conversation.isExecutingCommand(); }));
    QVERIFY(conversation.commandOutput());
    QCOMPARE(conversation.commandOutput()->text, u"Deployed"_s);
    // Still one: the submission refused during the run was not counted.
    QCOMPARE(conversation.sentMessageCount(), 1);
}

void ConversationCommandsTest::sendResult_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<std::optional<QString>>("notice");

    // The display text goes into the transcript in place of the message, and the notice becomes
    // the command's output.
    QTest::newRow("with display and notice")
        << R"({"type":"skill","message":"Use the deploy skill","display":"/deploy fast","notice":"Skill"})"_ba
        << u"/deploy fast"_s << std::optional(u"Skill"_s);
    // With no display text the message itself is shown, and with no notice there must be no output
    // at all.
    QTest::newRow("plain") << R"({"type":"send","message":"Use the deploy skill"})"_ba << u"Use the deploy skill"_s
                           << std::optional<QString>();
}

void ConversationCommandsTest::sendResult()
{
    QFETCH(QByteArray, result);
    QFETCH(QString, shown);
    QFETCH(std::optional<QString>, notice);

    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    // The three closing braces end "deploy", "dispatch" and the outer object, with the row's
    // result set in between.
    script(fixture, R"({"dispatch":{"deploy":{"result":)" + result + "}}}");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Output left by an earlier command. The "plain" row expects none, which shows that a prompt
    // without a notice clears the old one.
    conversation.setCommandOutput(CommandOutput{QUuid::createUuid(), u"/old"_s, u"Earlier"_s, std::nullopt});

    QVERIFY(run(fixture, u"/deploy fast"_s));
    // For an empty list value(0) yields a default message, so a missing prompt shows up as a
    // failed comparison and not as a crash.
    QCOMPARE(conversation.messages().value(0).content, shown);
    QCOMPARE(conversation.commandOutput() ? std::optional(conversation.commandOutput()->text) : std::nullopt, notice);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    const auto submitted = fixture.connectionWith(u"prompt.submit"_s)->requests(u"prompt.submit"_s);
    QCOMPARE(submitted.size(), qsizetype(1));
    // The agent gets the message in both rows, also where the transcript shows the display text.
    QCOMPARE(submitted.constFirst()[u"params"][u"text"].string(), u"Use the deploy skill"_s);
    QVERIFY(!conversation.error());
}

void ConversationCommandsTest::sendResultWhileBusy()
{
    ConversationFixture fixture;
    script(fixture, R"({"dispatch":{"status":{"result":{"type":"send","message":"Report status"}}}})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // A reply runs elsewhere; /status may run, but its prompt cannot be sent now.
    fixture.simulator().agent().setStatus(u"runtime-s1"_s, u"working"_s);
    // The observation follows the test clock, so the new status is noticed only after time has
    // been advanced.
    fixture.advance(1s);
    QVERIFY(spinUntil([&] { return conversation.isBusy(); }));

    QVERIFY(run(fixture, u"/status"_s));
    // The command itself ran, but its prompt was not sent, so the typed text returns to the
    // composer next to the error.
    QCOMPARE(outcome(conversation), u"error "_s + messageText(Kind::sessionBusy) + u" | draft «/status»"_s);
    QVERIFY(conversation.messages().isEmpty());
}

void ConversationCommandsTest::confirmation()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Loaded before the command, so that the test can see the reload discard it.
    runTask(conversation.loadCommands(false));
    QVERIFY(conversation.commandCatalog());
    // The wait ends although the command is not finished, since waiting for the user does not
    // count as executing.
    QVERIFY(run(fixture, u"/reload-mcp"_s));
    QVERIFY(conversation.commandConfirmation());
    // While the confirmation waits, no other command runs.
    conversation.setDraft(u"/status"_s);
    QVERIFY(!conversation.canRunCommand());
    // Emptied again so that the draft part of the outcome below comes from the command alone.
    conversation.setDraft(QString());

    conversation.confirmCommand();
    QVERIFY(!conversation.commandConfirmation());
    QVERIFY(spinUntil([&] { return !conversation.isExecutingCommand(); }));
    QCOMPARE(outcome(conversation),
        u"output /reload-mcp «MCP servers reloaded. Use /tools to check available tools.» | draft «»"_s);
    // Confirming continues the same command and adds nothing to the count.
    QCOMPARE(conversation.sentMessageCount(), 1);
    // An earlier request made the server ask for confirmation, so the last one is checked: it must
    // carry the user's consent.
    QCOMPARE(fixture.simulator().commands().params(u"reload.mcp"_s).constLast()[u"confirm"].boolValue(), true);
    // The reloaded tools may bring other commands: the catalog is loaded anew.
    QVERIFY(!conversation.commandCatalog());
    // Counted just before the load, so the check below shows that loadCommands(false) really asked
    // the server again once the catalog was dropped.
    const qsizetype catalogReads = fixture.simulator().commands().params(u"commands.catalog"_s).size();
    runTask(conversation.loadCommands(false));
    QVERIFY(conversation.commandCatalog());
    QCOMPARE(fixture.simulator().commands().params(u"commands.catalog"_s).size(), catalogReads + 1);
}

void ConversationCommandsTest::runsOnWhenTheChatIsNoLongerObserved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("expected");
    QTest::newRow("server command") << u"/deploy"_s << false << u"output /deploy «Deployed» | draft «»"_s;
    QTest::newRow("confirmed restart") << u"/restart"_s << true
                                       << u"output /restart «Voderi gateway restarted.» | draft «»"_s;
}

void ConversationCommandsTest::runsOnWhenTheChatIsNoLongerObserved()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    ConversationFixture fixture;
    script(fixture, R"({"dispatch":{"deploy":{"result":{"type":"exec","output":"Deployed"},"delay":100}}})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Looked up while the observation runs, because the test must later tell this connection from
    // the command's own.
    SimGatewayConnection *observer = fixture.connectionWith(u"session.active_list"_s);
    // A restart first stops at its confirmation, so run() may wait for it. The other row must not
    // wait: the observation has to end while the command is still running.
    if (confirm) {
        QVERIFY(run(fixture, typed));
        QVERIFY(conversation.commandConfirmation());
        conversation.confirmCommand();
    } else {
        conversation.setDraft(typed);
        conversation.submit();
    }
    // The chat's window goes inactive while the command runs: its observation ends.
    conversation.stopObservingSession();
    QVERIFY(spinUntil([&] { return !observer->isOpen(); }));
    // A confirmed restart reads the gateway's status once a second until the gateway is back.
    const auto waitsOrEnds
        = [&] { return !conversation.isExecutingCommand() || fixture.clock->pendingSleepCount() > 0; };
    // Each pass waits until the command has ended or sleeps on the test clock, then moves the
    // clock by a second. Advancing before the sleep has begun would not wake it. The loop is
    // skipped for the unconfirmed row, and if a wait times out the loop ends and the check below
    // fails.
    while (confirm && spinUntil(waitsOrEnds) && conversation.isExecutingCommand())
        fixture.advance(1s);
    QVERIFY(spinUntil([&] { return !conversation.isExecutingCommand(); }));
    QTEST(outcome(conversation), "expected");
    // The command went out on a connection of its own, which it closed.
    SimGatewayConnection *own = fixture.simulator().gateway().connections().constLast();
    QVERIFY(own != observer);
    QVERIFY(spinUntil([&] { return !own->isOpen(); }));
}

void ConversationCommandsTest::cancelledConfirmation_data()
{
    QTest::addColumn<bool>("typeMeanwhile");
    QTest::addColumn<QString>("draft");

    // The text comes back with its leading and trailing spaces, exactly as typed.
    QTest::newRow("composer untouched") << false << u"  /reload-mcp "_s;
    // Text typed while the confirmation waited wins over the original command.
    QTest::newRow("typed meanwhile") << true << u"Something else"_s;
}

void ConversationCommandsTest::cancelledConfirmation()
{
    QFETCH(bool, typeMeanwhile);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    QVERIFY(run(fixture, u"  /reload-mcp "_s));
    if (typeMeanwhile)
        conversation.setDraft(u"Something else"_s);

    conversation.cancelCommandConfirmation();
    QVERIFY(!conversation.commandConfirmation());
    QTEST(conversation.draft(), "draft");
    // The one request is the first, which led to the question; cancelling sends nothing.
    QCOMPARE(fixture.simulator().commands().params(u"reload.mcp"_s).size(), qsizetype(1));
}

void ConversationCommandsTest::failuresRestoreTheCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("typeMeanwhile");
    QTest::addColumn<QString>("expected");

    // The aliases point at each other: /a leads to /b and /b back to /a, so following them would
    // never reach a command.
    const QByteArray loop = R"({"dispatch":{"a":{"result":{"type":"alias","target":"/b"}},
        "b":{"result":{"type":"alias","target":"/a"}}}})";
    // The leading space comes back too, since the raw text is restored and not the parsed command.
    QTest::newRow("unavailable") << u" /clear"_s << "{}"_ba << false
                                 << u"error "_s + messageText(Kind::commandUnavailable) + u" | draft « /clear»"_s;
    QTest::newRow("alias loop") << u"/a"_s << loop << false
                                << u"error "_s + messageText(Kind::commandAliasLoop) + u" | draft «/a»"_s;
    // The server's code and message are shown as they came.
    QTest::newRow("server refusal") << u"/deploy"_s
                                    << R"({"dispatch":{"deploy":{"error":{"code":4001,"message":"No"}}}})"_ba << false
                                    << u"error Voderi (4001): No | draft «/deploy»"_s;
    // The type is "Send" with a capital letter, not the known "send". The server may have acted on
    // the command, so it is not put back, where it could easily be run twice.
    QTest::newRow("uncertain") << u"/deploy"_s << R"({"dispatch":{"deploy":{"result":{"type":"Send"}}}})"_ba << false
                               << u"error "_s + messageText(Kind::commandUncertain) + u" | draft «»"_s;
    QTest::newRow("typed meanwhile") << u"/a"_s << loop << true
                                     << u"error "_s + messageText(Kind::commandAliasLoop) + u" | draft «Newer»"_s;
}

void ConversationCommandsTest::failuresRestoreTheCommand()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, scenario);
    QFETCH(bool, typeMeanwhile);

    ConversationFixture fixture;
    script(fixture, scenario);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    conversation.setDraft(typed);
    conversation.submit();
    // The composer was emptied by submit() and the command has not ended yet, so this text stands
    // in the way of the restore.
    if (typeMeanwhile)
        conversation.setDraft(u"Newer"_s);
    QVERIFY(spinUntil([&] { return !conversation.isExecutingCommand(); }));
    QTEST(outcome(conversation), "expected");
}

void ConversationCommandsTest::prefillKeepsANewerDraft()
{
    ConversationFixture fixture;
    script(fixture, R"({"dispatch":{"plan":{"result":{"type":"prefill","message":"Plan it"}}}})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    conversation.setDraft(u"/plan"_s);
    conversation.submit();
    // Typed before the answer is in. The prepared text must not overwrite it and stays available
    // in the output.
    conversation.setDraft(u"My own words"_s);
    QVERIFY(spinUntil([&] { return !conversation.isExecutingCommand(); }));
    QCOMPARE(outcome(conversation),
        u"output /plan «Voderi prepared a draft. Review it before sending.» prepared «Plan it» | draft «My own words»"_s);
}

void ConversationCommandsTest::withoutActivity()
{
    // There is no observe() call here, so the conversation has no activity yet.
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    conversation.setDraft(u"/status"_s);
    const qint64 revision = conversation.composerRevision();

    // The composer cannot run it yet; run directly, it fails before any request.
    conversation.submit();
    QCOMPARE(conversation.draft(), u"/status"_s);
    QCOMPARE(conversation.sentMessageCount(), 0);
    // The second argument is the text to restore on failure. It differs from the command on
    // purpose: "/status again" in the draft shows that the original text returns and not the
    // parsed command.
    conversation.runCommand(*SlashCommand::parse(u"/status"_s), u"/status again"_s, revision, false);
    QCOMPARE(
        outcome(conversation), u"error "_s + messageText(Kind::activityUnavailable) + u" | draft «/status again»"_s);
    QVERIFY(!conversation.isExecutingCommand());
    // The failure is found locally; the server was asked nothing.
    QVERIFY(fixture.simulator().commands().requests().isEmpty());
}

void ConversationCommandsTest::withAnAttachment()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    conversation.addAttachment(ChatAttachment(QUuid::createUuid(), u"a.txt"_s, u"text/plain"_s, "a"_ba));
    conversation.setDraft(u"/status"_s);

    // Both ways to start a command are tried, and neither may run one or touch the draft while an
    // attachment is present.
    conversation.runCommandFromDraft();
    conversation.submit();
    QCOMPARE(conversation.draft(), u"/status"_s);
    QVERIFY(!conversation.isExecutingCommand());
    QCOMPARE(conversation.sentMessageCount(), 0);
}

void ConversationCommandsTest::catalog()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    SimCommandMethods &commands = fixture.simulator().commands();

    // Without a known activity nothing is asked.
    runTask(conversation.loadCommands(true));
    QVERIFY(!conversation.commandCatalog());
    QVERIFY(commands.requests().isEmpty());

    QVERIFY(fixture.observe());
    // The load is started but not awaited, which makes the loading state visible; result() then
    // waits for its end.
    StartedTask<void> load(conversation.loadCommands(false));
    QVERIFY(conversation.isLoadingCommands());
    load.result();
    QVERIFY(!conversation.isLoadingCommands());
    QVERIFY(conversation.commandCatalog());
    conversation.setDraft(u"/he"_s);
    // The suggestions match the beginning of the draft, so "/he" offers /help first.
    QCOMPARE(conversation.property("commandSuggestions").toList().value(0).toMap().value(u"name"_s), u"/help"_s);

    // False keeps a catalog that is already loaded, so the count stays at one. True asks again and
    // raises it to two.
    runTask(conversation.loadCommands(false));
    QCOMPARE(commands.params(u"commands.catalog"_s).size(), qsizetype(1));
    runTask(conversation.loadCommands(true));
    QCOMPARE(commands.params(u"commands.catalog"_s).size(), qsizetype(2));
}

void ConversationCommandsTest::catalogFailure()
{
    ConversationFixture fixture;
    // The scenario has a catalog key, so script() does not add its working default.
    script(fixture, R"({"catalog":{"error":{"code":4007,"message":"No catalog"}}})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());

    runTask(conversation.loadCommands(false));
    QCOMPARE(conversation.commandCatalogError(), u"Voderi (4007): No catalog"_s);
    QVERIFY(!conversation.commandCatalog());
    // Commands run without a catalog.
    conversation.setDraft(u"/new"_s);
    QVERIFY(conversation.canRunCommand());
}

// The main function creates an application without a GUI, which still provides the event loop
// these tests wait on. The moc file is included below because the class with Q_OBJECT is defined
// in this source file.
QTEST_GUILESS_MAIN(ConversationCommandsTest)
#include "tst_conversationcommands.moc"
