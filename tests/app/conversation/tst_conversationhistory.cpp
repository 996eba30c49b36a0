/*
 * Drives a `Conversation` through timed and overlapping reads and checks both what it shows and
 * how many requests the simulator received. A test builds its own `ConversationFixture`, which
 * holds the chat, the simulator and the test clock, so no state passes from one test to the next.
 * Stored messages, faults and scripted methods go in before the request that should meet them.
 * Timed tests then move the clock with `advance` and let the event loop catch up with `spinUntil`
 * before the next step, because a timer that comes due only starts a request. Data-driven tests
 * take their cases from the `_data` slot of the same name.
 */
#include "ConversationFixture.h"
#include "Outcome.h"
#include "RunTask.h"
#include "ScriptedMethod.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Faults injected with this path hit the history reads alone, so activity and other requests of
// the same chat still succeed.
const QString historyPath = u"api/sessions/s1/messages"_s;

// Stored messages by their position in a chat.
using Placed = QMap<int, QByteArray>;

// A chat of 420 stored messages, read newest first in pages of 200: [220, 420), [20, 220) and
// [0, 20). Ordinary turns (a question, a tool call, its result, an answer) fill it; `at` puts the
// given messages in at its positions, ids "x<position>".
JSONArray pagedChat(const Placed &at)
{
    // Both page boundaries, 220 and 20, are multiples of 4, so without replacements each page
    // starts with a question and no turn is split. A placed message takes the slot of the ordinary
    // one; its neighbours stay as they are.
    JSONArray chat;
    for (int position = 0; position < 420; ++position) {
        // The call and its result get the same id through integer division: positions 221 and 222
        // both give "c55".
        const QString call = u"c%1"_s.arg(position / 4);
        JSONObject message;
        if (at.contains(position)) {
            message = JSONValue::parse(at[position]).object();
        } else if (position % 4 == 0) {
            message = {{u"role"_s, u"user"_s}, {u"content"_s, u"Question"_s}};
        } else if (position % 4 == 1) {
            const JSONObject function{{u"name"_s, u"terminal"_s}, {u"arguments"_s, u"{\"command\":\"ls\"}"_s}};
            message = {{u"role"_s, u"assistant"_s}, {u"content"_s, u""_s}, {u"reasoning"_s, u"Look first."_s},
                {u"tool_calls"_s, JSONArray{JSONObject{{u"id"_s, call}, {u"function"_s, function}}}}};
        } else if (position % 4 == 2) {
            message = {{u"role"_s, u"tool"_s}, {u"content"_s, u"a b c"_s}, {u"tool_call_id"_s, call},
                {u"tool_name"_s, u"terminal"_s}};
        } else {
            message = {{u"role"_s, u"assistant"_s}, {u"content"_s, u"<think>Plan</think>Answer"_s}};
        }
        // Set last, so that placed messages also get an id that follows from their position.
        message.insert(u"id"_s, u"x%1"_s.arg(position));
        chat.append(message);
    }
    return chat;
}

// Takes the token by value, so the coroutine frame keeps it alive while the read is suspended. The
// conversation is held by reference and must outlive the task.
QCoro::Task<void> refreshed(Conversation &conversation, CancellationToken token)
{
    co_await conversation.refreshHistory(std::move(token));
}

} // namespace

// While a chat is shown, against the simulator on a test clock: the history polling and its
// back-off, the stop on sign-in failures, single-flight reads, the pages of the first read, the
// session's activity and the context usage.
class ConversationHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these private slots as tests in the order of their declaration. A `_data` slot
    // is not a test itself: it fills the table for the slot with the same name, which then runs
    // once per row.
    void failedPollsBackOff();
    void signInFailuresStopThePolling_data();
    void signInFailuresStopThePolling();
    void overlappingCallersShareOneRead();
    void abandonedReadIsHandedOn();
    void fullFirstPageMayHaveEarlierOnes_data();
    void fullFirstPageMayHaveEarlierOnes();
    void firstReadKeepsOlderMessagesInFront();
    void pagesGroupAsTheWholeChat_data();
    void pagesGroupAsTheWholeChat();
    void usageIsReadOnce();
    void activityFailuresAreRetried();
    void runningActivityMarksThePromptSubmitted();
    void observersShareOneObservation_data();
    void observersShareOneObservation();
    void previewObservesNothing();
};

void ConversationHistoryTest::failedPollsBackOff()
{
    // Four failures and one success cover the doubling, its upper limit and the reset. The message
    // count at the end shows that failed polls leave the loaded messages in place.
    ConversationFixture fixture;
    fixture.storeMessages(4);
    QVERIFY(fixture.observe());
    QCOMPARE(fixture.historyReads(), 1);
    // Each failure names its poll, so that the test knows when that poll has ended.
    for (int poll = 1; poll <= 4; ++poll)
        fixture.simulator().injectFault(
            SimFault::withStatus(500, R"({"detail":"poll %1"})"_ba.replace("%1", QByteArray::number(poll))), 1,
            historyPath);

    // The first poll comes 2 s after the first pass, each failed one waits twice as long.
    int reads = 1;
    // The wait doubles from 2 s to 4 s and 8 s, then stops at 15 s instead of 16 s. The second 15
    // s shows that it stays there.
    for (const auto wait : {2s, 4s, 8s, 15s, 15s}) {
        // Stopping 10 ms short of the deadline shows that the poll does not come early; the next
        // step reaches the deadline exactly.
        fixture.advance(wait - 10ms);
        QCOMPARE(fixture.historyReads(), reads);
        fixture.advance(10ms);
        QVERIFY(spinUntil([&] { return fixture.historyReads() == reads + 1; }));
        // `reads` still counts the reads before this poll, which equals the number of the poll: at
        // 1 the text is "poll 1", at 5 no fault is left and the error must be gone.
        const std::optional<QString> error
            = reads <= 4 ? std::optional(u"Voderi (500): poll %1"_s.arg(reads)) : std::nullopt;
        ++reads;
        // The read is counted when the request arrives, before the chat has handled the reply.
        // Moving the clock on without this wait could run ahead of the timer for the next poll.
        QVERIFY(spinUntil([&] { return fixture.conversation->historyError() == error; }));
    }
    // The fifth poll succeeded: the wait is 2 s again.
    fixture.advance(2s);
    QVERIFY(spinUntil([&] { return fixture.historyReads() == reads + 1; }));
    QVERIFY(!fixture.conversation->historyError());
    QCOMPARE(fixture.conversation->messages().size(), qsizetype(4));
}

void ConversationHistoryTest::signInFailuresStopThePolling_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("error");

    // A 401 and a 403 must show the same sign-in text, so the "Forbidden" detail of the 403 does
    // not reach the user. A login page sent as HTML has an error kind of its own.
    const QString signIn = VoderiError::server(401, QString()).message();
    QTest::newRow("401") << SimFault::unauthorized() << signIn;
    QTest::newRow("403") << SimFault::withStatus(403, R"({"detail":"Forbidden"})") << signIn;
    QTest::newRow("web sign-in") << SimFault::htmlLogin() << VoderiError(VoderiError::Kind::webLogin).message();
}

void ConversationHistoryTest::signInFailuresStopThePolling()
{
    QFETCH(SimFault, fault);
    QFETCH(QString, error);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // Two faults cover the first pass and the first poll. The third read, after the chat is shown
    // anew, meets none and succeeds.
    fixture.simulator().injectFault(fault, 2, historyPath);
    conversation.startObservingSession();

    // The first pass never stops the polling.
    QVERIFY(spinUntil([&] { return conversation.historyError() == error; }));
    // A known activity shows that observation went on although the history read failed. It is also
    // the state whose loss is checked below.
    QVERIFY(spinUntil([&] { return conversation.activity().has_value(); }));
    fixture.advance(2s);
    QVERIFY(spinUntil([&] { return fixture.historyReads() == 2; }));
    // The second failure does: the activity observation ends with it and the chat cannot send.
    QVERIFY(spinUntil([&] { return !conversation.activity(); }));
    QCOMPARE(conversation.historyError(), error);
    // 60 s is four times the longest back-off of 15 s, so a polling that had merely slowed down
    // would show up as a third read.
    fixture.advance(60s);
    QCOMPARE(fixture.historyReads(), 2);
    // A non-empty draft rules out that `submit` sends nothing merely for want of text.
    conversation.setDraft(u"Hello"_s);
    conversation.submit();
    QCOMPARE(conversation.sentMessageCount(), 0);

    // Shown anew, the chat observes and polls again.
    QVERIFY(fixture.observe());
    QCOMPARE(fixture.historyReads(), 3);
    QVERIFY(!conversation.historyError());
}

void ConversationHistoryTest::overlappingCallersShareOneRead()
{
    ConversationFixture fixture;
    fixture.storeMessages(3);
    Conversation &conversation = *fixture.conversation;

    // Both tasks start before either result is awaited, so the second call finds the first read
    // still under way and joins it. One request then serves both, and both complete normally.
    StartedTask<void> first(conversation.refreshHistory());
    StartedTask<void> second(conversation.refreshHistory());
    // Only the first read of an empty chat shows the loading state.
    QVERIFY(conversation.isLoading());
    first.result();
    second.result();
    QCOMPARE(fixture.historyReads(), 1);
    QCOMPARE(conversation.messages().size(), qsizetype(3));
    QVERIFY(!conversation.isLoading());

    // Later reads of a chat never do.
    StartedTask<void> poll(conversation.refreshHistory());
    QVERIFY(!conversation.isLoading());
    poll.result();
    QCOMPARE(fixture.historyReads(), 2);
}

void ConversationHistoryTest::abandonedReadIsHandedOn()
{
    ConversationFixture fixture;
    fixture.storeMessages(2);
    Conversation &conversation = *fixture.conversation;
    // The delay applies to one request, so the read that replaces the abandoned one is answered
    // without it.
    fixture.simulator().injectFault(SimFault::delay(5000), 1, historyPath);
    CancellationSource owner;

    // The order of these two decides the roles: the first caller starts the read and owns it, the
    // second waits on it. Only the owner's token is cancelled.
    StartedTask<void> owning(refreshed(conversation, owner.token()));
    StartedTask<void> waiting(conversation.refreshHistory());
    // Cancelling before the request has arrived could leave it uncounted, and the expected total
    // of two reads would no longer tell the abandoned read from the new one.
    QVERIFY(spinUntil([&] { return fixture.historyReads() == 1; }));
    owner.cancel();
    QCOMPARE(outcomeOf(owning), u"cancelled"_s);
    // The caller that waited neither fails with the owner's cancellation nor waits for the slow
    // reply: it reads anew.
    QCOMPARE(outcomeOf(waiting), u"ok"_s);
    QCOMPARE(fixture.historyReads(), 2);
    QCOMPARE(conversation.messages().size(), qsizetype(2));
}

void ConversationHistoryTest::fullFirstPageMayHaveEarlierOnes_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("earlier");

    // A page holds 200 messages. 199 do not fill it, so the chat knows that it has everything;
    // exactly 200 do, so it must look for earlier ones although none exist.
    QTest::newRow("199 messages") << 199 << false;
    QTest::newRow("200 messages") << 200 << true;
}

void ConversationHistoryTest::fullFirstPageMayHaveEarlierOnes()
{
    QFETCH(int, stored);
    QFETCH(bool, earlier);

    ConversationFixture fixture;
    fixture.storeMessages(stored);
    Conversation &conversation = *fixture.conversation;
    // The loading state is over again when `runTask` returns, so the handler keeps any true value
    // it sees on the way.
    bool seenEarlier = false;
    // Declared after the fixture and the flag, and therefore destroyed before them. That breaks
    // the connection while everything the lambda refers to still exists.
    QObject context;
    QObject::connect(&conversation, &Conversation::isLoadingEarlierMessagesChanged, &context,
        [&] { seenEarlier = seenEarlier || conversation.isLoadingEarlierMessages(); });

    runTask(conversation.refreshHistory());
    QCOMPARE(seenEarlier, earlier);
    QVERIFY(!conversation.isLoadingEarlierMessages());
    QCOMPARE(conversation.messages().size(), qsizetype(stored));
}

void ConversationHistoryTest::firstReadKeepsOlderMessagesInFront()
{
    ConversationFixture fixture;
    // The pages are [250, 450), [50, 250) and [0, 50). After two of them the oldest message shown
    // is m50.
    fixture.storeMessages(450);
    Conversation &conversation = *fixture.conversation;
    // The first read fails at its third page, after two pages showed 400 messages.
    QObject context;
    QObject::connect(&fixture.simulator(), &SimServer::requestReceived, &context, [&] {
        // The count reaches 3 once, on the oldest page of the first attempt. The second attempt
        // continues from 4, so it meets no fault.
        if (fixture.historyReads() == 3)
            fixture.simulator().injectFault(SimFault::withStatus(500), 1, historyPath);
    });
    QVERIFY(errorOf<VoderiError>(conversation.refreshHistory()).has_value());
    QCOMPARE(conversation.messages().size(), qsizetype(400));
    QCOMPARE(conversation.messages().constFirst().id, u"m50"_s);

    // The next first read starts from the newest page again, which begins 200 messages into what
    // the chat shows: the older ones stay in front of it instead of vanishing until their page.
    QList<qsizetype> shown;
    QObject::connect(
        &conversation, &Conversation::messagesChanged, &context, [&] { shown.append(conversation.messages().size()); });
    runTask(conversation.refreshHistory());
    QCOMPARE(shown, QList<qsizetype>{450});
    QCOMPARE(conversation.messages().constFirst().id, u"m0"_s);
}

void ConversationHistoryTest::pagesGroupAsTheWholeChat_data()
{
    // Rows place messages around positions 220 and 20, where a newer page is shown before the
    // older one that completes it. Grouping the newer page alone gives a different result there,
    // which the merge has to correct.
    QTest::addColumn<Placed>("at");
    QTest::newRow("turns whole on each page") << Placed{};
    // With no question at 220 or 20, the assistant messages there continue the turns that began at
    // 216 and 16. Those turns arrive one page later.
    QTest::newRow("a turn split across a page boundary")
        << Placed{{220, R"({"role":"assistant","content":"Continued"})"},
               {221, R"({"role":"assistant","content":"More"})"}, {20, R"({"role":"assistant","content":"Older"})"}};
    // The result at 220 is shown first, without its call. When the page ending at 219 arrives, the
    // two must come together.
    QTest::newRow("a tool call and its result on two pages") << Placed{
        {219,
            R"({"role":"assistant","content":"","tool_calls":[{"id":"split","function":{"name":"terminal","arguments":"{\"command\":\"make\"}"}}]})"},
        {220, R"({"role":"tool","content":"built","tool_call_id":"split","tool_name":"terminal"})"}};
    // The two uses of the id lie on the newest page (230 and 231) and the oldest (10 and 11).
    // Merging the oldest page must not give "ran before" to the newer call or "ran" to the older
    // one.
    QTest::newRow("a call id again on a newer page") << Placed{
        {10,
            R"({"role":"assistant","content":"","tool_calls":[{"id":"again","function":{"name":"terminal","arguments":"old"}}]})"},
        {230,
            R"({"role":"assistant","content":"","tool_calls":[{"id":"again","function":{"name":"terminal","arguments":"new"}}]})"},
        {231, R"({"role":"tool","content":"ran","tool_call_id":"again"})"},
        {11, R"({"role":"tool","content":"ran before","tool_call_id":"again"})"}};
    QTest::newRow("hand-offs at the boundaries")
        << Placed{{220, R"({"role":"user","content":"Message from agent 'b': take this"})"},
               {20, R"({"role":"assistant","content":"Message from agent 'c': done"})"},
               {219, R"({"role":"assistant","content":"Message from agent 'd': also"})"}};
    QTest::newRow("a process notice and hidden messages at the boundaries") << Placed{
        {220,
            R"({"role":"system","content":"[IMPORTANT: Background process bg_1 finished (exit code 2).\nCommand: make\nOutput:\nfailed\n]"})"},
        {19, R"({"role":"user","content":"secret","display_kind":"hidden"})"},
        {20, R"({"role":"reasoning","content":"Thinking on"})"}};
}

void ConversationHistoryTest::pagesGroupAsTheWholeChat()
{
    QFETCH(Placed, at);
    ConversationFixture fixture;
    const JSONArray chat = pagedChat(at);
    fixture.session().messages = chat;
    Conversation &conversation = *fixture.conversation;
    QList<qsizetype> shown;
    QObject context;
    // A failed `QCOMPARE` inside the lambda returns from the lambda only. The size is then not
    // appended, so the check of `shown` below fails too.
    QObject::connect(&conversation, &Conversation::rowsChanged, &context, [&] {
        // Every page merged into what is shown groups as the messages shown so far do.
        const QList<ChatTurn> turns = ChatTurn::group(conversation.messages(), {});
        QCOMPARE(conversation.turns(), turns);
        QCOMPARE(conversation.rows(), ChatRow::project(turns));
        shown.append(conversation.messages().size());
    });
    runTask(conversation.refreshHistory());
    // The rows change once per page: 200, then 200 more, then the remaining 20. This also proves
    // that the comparisons in the handler ran for all three.
    QCOMPARE(shown, (QList<qsizetype>{200, 400, 420}));
    // Parsing the stored chat in one go gives the reference: the merged pages must match it in
    // order and content, with no message lost or doubled at a boundary.
    QList<ChatMessage> whole;
    for (qsizetype position = 0; position < chat.size(); ++position)
        whole.append(ChatMessage::fromJson(chat[position], u"s1-%1"_s.arg(position)));
    QCOMPARE(conversation.messages(), whole);
}

void ConversationHistoryTest::usageIsReadOnce()
{
    ConversationFixture fixture;
    fixture.simulator().gateway().setMethod(
        u"session.stats"_s, scriptedMethod(uR"({"context_used":12345,"context_max":200000})"_s));
    QVERIFY(fixture.observe());
    QVERIFY(spinUntil([&] { return fixture.conversation->contextUsageText().has_value(); }));
    // Both numbers are shortened to thousands: 12345 becomes 12K and 200000 becomes 200K.
    QCOMPARE(fixture.conversation->contextUsageText(), u"12K/200K"_s);
    // Long enough for several history polls at their 2 s interval, none of which may ask for the
    // usage again.
    fixture.advance(10s);
    qsizetype reads = 0;
    // Adds up all connections, so a second request made over another connection would be counted
    // as well.
    for (const auto *connection : fixture.simulator().gateway().connections())
        reads += connection->requests(u"session.stats"_s).size();
    QCOMPARE(reads, qsizetype(1));
}

void ConversationHistoryTest::activityFailuresAreRetried()
{
    ConversationFixture fixture;
    SimGateway &gateway = fixture.simulator().gateway();
    // Keeps the simulator's own method, so that the retry can meet a working server after the
    // scripted error is replaced.
    const SimMethod activeList = gateway.methodFor(u"session.active_list"_s);
    gateway.setMethod(u"session.active_list"_s, scriptedMethod(u"error 5000"_s));
    Conversation &conversation = *fixture.conversation;
    conversation.startObservingSession();

    QVERIFY(spinUntil([&] { return conversation.activityError().has_value(); }));
    QVERIFY(!conversation.activity());
    QVERIFY(!conversation.isCheckingActivity());
    gateway.setMethod(u"session.active_list"_s, activeList);
    // The retry is due 3 s after the failure: at 2999 ms the activity is still unknown, and one
    // more millisecond starts the request.
    fixture.advance(2999ms);
    QVERIFY(!conversation.activity());
    fixture.advance(1ms);
    QVERIFY(spinUntil([&] { return conversation.activity().has_value(); }));
    QVERIFY(!conversation.activityError());
    // Knowing the activity is not enough to mark a prompt as submitted; the next test shows that a
    // running reply does.
    QVERIFY(!conversation.hasSubmittedPrompt());
}

void ConversationHistoryTest::runningActivityMarksThePromptSubmitted()
{
    ConversationFixture fixture(false, true);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Pins the idle state first, so that the opposite value at the end comes from the running
    // reply.
    QVERIFY(conversation.canSwitchBot());

    // A reply started elsewhere: the next poll of the activity sees it.
    fixture.simulator().agent().setStatus(u"runtime-s1"_s, u"working"_s);
    fixture.advance(1s);
    QVERIFY(spinUntil([&] { return conversation.isBusy(); }));
    QVERIFY(conversation.canSteer());
    QVERIFY(conversation.hasSubmittedPrompt());
    QVERIFY(!conversation.canSwitchBot());
}

void ConversationHistoryTest::observersShareOneObservation_data()
{
    // `observed` is the state expected after all steps. The rows together require a set of
    // observers, not a counter: a counter would stand at 1 after "start a, start a, stop a", and
    // at 0 after "start a, stop b".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("observed");
    QTest::newRow("one of two stops") << QStringList{u"start a"_s, u"start b"_s, u"stop a"_s} << true;
    QTest::newRow("both stop") << QStringList{u"start a"_s, u"start b"_s, u"stop b"_s, u"stop a"_s} << false;
    QTest::newRow("a restart is one observer") << QStringList{u"start a"_s, u"start a"_s, u"stop a"_s} << false;
    QTest::newRow("a stop without a start") << QStringList{u"start a"_s, u"stop b"_s} << true;
    QTest::newRow("started after all stopped") << QStringList{u"start a"_s, u"stop a"_s, u"start b"_s} << true;
}

// Two screens show one chat: the session stays observed while either wants it.
void ConversationHistoryTest::observersShareOneObservation()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, observed);
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // These objects only serve as identities, told apart by their addresses.
    const QObject a;
    const QObject b;
    for (const QString &step : std::as_const(steps)) {
        const QObject *observer = step.endsWith(u'a') ? &a : &b;
        if (step.startsWith(u"start"_s))
            conversation.startObservingSession(observer);
        else
            conversation.stopObservingSession(observer);
    }
    // Waits for the first observation to complete, so that the reply below is found by a later
    // poll.
    if (observed)
        QVERIFY(spinUntil([&] { return conversation.activity().has_value(); }));

    // A reply started elsewhere: only an observed chat sees it.
    fixture.simulator().agent().setStatus(u"runtime-s1"_s, u"working"_s);
    fixture.advance(1s);
    if (observed) {
        QVERIFY(spinUntil([&] { return conversation.isBusy(); }));
    } else {
        // There is no change to wait for in this case, so pending events are processed before
        // checking that nothing arrived.
        drainEvents();
        QVERIFY(!conversation.activity());
        QVERIFY(!conversation.isBusy());
    }
}

void ConversationHistoryTest::previewObservesNothing()
{
    ConversationFixture fixture(true);
    // Both calls must finish by themselves in preview mode. The empty request list covers every
    // path, not just the history.
    runTask(fixture.conversation->observeSession());
    runTask(fixture.conversation->refreshHistory());
    QVERIFY(fixture.simulator().requests().isEmpty());
    QVERIFY(!fixture.conversation->isCheckingActivity());
}

// The tests need no window, so the runner creates a `QCoreApplication`. The moc include below is
// needed because the `Q_OBJECT` class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ConversationHistoryTest)
#include "tst_conversationhistory.moc"
