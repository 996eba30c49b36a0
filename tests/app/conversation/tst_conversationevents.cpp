/*
 * Feeds server events to a conversation and compares the resulting state, flattened into one line
 * of text, with an expected line. The table-driven test hands its rows straight to the
 * conversation's handler, with or without a held run, then checks how many history reads the
 * events caused. A second test lets the scripted agent play a whole reply, including an approval
 * that must be answered before the run can go on. Both read state through the same summary
 * helpers, so a change to their wording or order changes the expected text throughout.
 */
#include "ConversationFixture.h"
#include "RunTask.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "name {json}" → the event.
ServerEvent eventFrom(const QString &line)
{
    // Splits at the first space, so the data may contain spaces: "assistant.status not json"
    // becomes the name "assistant.status" and the data "not json". A line without a space would
    // give the whole line as both name and data, which is why rows without fields still write
    // "{}".
    const qsizetype space = line.indexOf(u' ');
    return ServerEvent{line.left(space), line.mid(space + 1)};
}

// Prints one tool as name, call id, preview, result, progress, outcome and input. A missing call
// id or result shows as "-", while an empty preview shows as nothing, so "tool
// search|-||-|running|ok|null" has no id, an empty preview, no result and no input.
QString toolLine(const ToolActivity &tool)
{
    // One call with seven arguments replaces the markers in a single pass; chained calls would
    // expand a "%1" that happened to be inside a preview or result.
    return u"tool %1|%2|%3|%4|%5|%6|%7"_s.arg(tool.name, tool.callID.value_or(u"-"_s), tool.preview,
        tool.result.value_or(u"-"_s), tool.finished ? u"finished"_s : u"running"_s, tool.failed ? u"failed"_s : u"ok"_s,
        QString::fromUtf8(tool.input.toJson()));
}

// The last turn's reasoning and tools, one per line of " | ".
QStringList lastTurnActivity(const Conversation &conversation)
{
    QStringList lines;
    // constLast() requires a non-empty list, and rows that run without a live turn get here with
    // none.
    if (conversation.turns().isEmpty())
        return lines;
    for (const ChatTurn::Activity &entry : conversation.turns().constLast().activity) {
        if (const ToolActivity *tool = entry.tool())
            lines.append(toolLine(*tool));
        else if (const ChatTurn::Reasoning *reasoning = entry.reasoning())
            lines.append(u"reasoning "_s + reasoning->text);
    }
    return lines;
}

// The state that events change, one part per line of " | ", leaving out what is empty.
QString summary(const Conversation &conversation)
{
    // Run and status are printed even when empty, so an empty status text stays visible as "status
    // " followed by the separator.
    QStringList parts{u"run "_s + conversation.runID().value_or(u"-"_s), u"status "_s + conversation.status()};
    if (const auto notice = conversation.steeringNotice())
        parts.append(u"notice "_s + *notice);
    if (const auto error = conversation.error())
        parts.append(u"error "_s + *error);
    for (const PendingApproval &approval : conversation.approvals()) {
        parts.append(u"approval %1|%2|%3|%4"_s.arg(
            approval.requestID.value_or(u"-"_s), approval.command, approval.description, approval.choices.join(u',')));
    }
    for (const SecureInputRequest &request : conversation.secureInputs())
        parts.append(u"secret %1|%2|%3"_s.arg(request.id, request.environmentVariable, request.prompt));
    parts.append(lastTurnActivity(conversation));
    // Prompts are left out because the test supplied them itself. An assistant message with no
    // text yet is still printed, as "shown assistant:".
    for (const ChatMessage &message : conversation.messages()) {
        if (message.role != u"user")
            parts.append(u"shown "_s + message.role + u':' + message.content);
    }
    if (conversation.completedReplyCount() > 0)
        parts.append(u"completed "_s + QString::number(conversation.completedReplyCount()));
    // Needs both numbers; one alone prints nothing.
    if (conversation.contextUsed() && conversation.contextMaximum())
        parts.append(u"usage %1/%2"_s.arg(*conversation.contextUsed()).arg(*conversation.contextMaximum()));
    if (conversation.hasSubmittedPrompt())
        parts.append(u"submitted"_s);
    return parts.join(u" | "_s);
}

} // namespace

// The events of a running turn: each kind the stream delivers applied to a live turn against the
// simulator, and one reply played end to end by the scripted agent.
class ConversationEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with events() by its name and runs events() once per row.
    void events_data();
    void events();
    void scriptedReplyEndToEnd();
};

void ConversationEventsTest::events_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("expected");
    // Reloads the events start share one read.
    QTest::addColumn<bool>("reloads");

    // The state a live row starts from, once the holding scenario has reported its status. Rows
    // whose events leave the status alone build on it.
    const QString held = u"run s1 | status Holding"_s;
    const auto withHeld = [&](const QString &rest) {
        // The empty case avoids a doubled separator: withHeld("") gives "run s1 | status Holding |
        // submitted", meaning the events changed nothing that summary() prints.
        return rest.isEmpty() ? held + u" | submitted"_s : held + u" | "_s + rest + u" | submitted"_s;
    };

    // Run identity.
    QTest::newRow("no run id") << false << QStringList{uR"(assistant.status {"text":"Busy"})"_s}
                               << u"run - | status Busy"_s << false;
    // A run id must be a JSON string; the number 5 is not converted, so the id stays "-".
    QTest::newRow("number as run id") << false << QStringList{uR"(run.cancelled {"run_id":5})"_s}
                                      << u"run - | status Stopped"_s << false;
    QTest::newRow("queued, run id first")
        << false << QStringList{uR"(run.queued {"run_id":"s9"})"_s}
        << u"run s9 | status Working… | notice Message queued behind the active response. | "
           u"submitted"_s
        << false;
    // The reply.
    QTest::newRow("deltas and a boundary")
        << true
        << QStringList{uR"(assistant.delta {"delta":"Hel"})"_s, uR"(assistant.delta {"delta":"lo"})"_s,
               u"assistant.delta {}"_s, u"assistant.boundary {}"_s}
        << withHeld(u"shown assistant:Hello"_s) << false;
    // Reasoning goes to the turn's activity and not into the message, so the shown text is just
    // "Answer".
    QTest::newRow("reasoning") << true
                               << QStringList{uR"(assistant.reasoning.delta {"text":"Think"})"_s,
                                      uR"(assistant.delta {"delta":"Answer"})"_s, u"assistant.boundary {}"_s}
                               << withHeld(u"reasoning Think | shown assistant:Answer"_s) << false;
    // Interim text replaces what was streamed: "Draft" becomes "Final draft" rather than both
    // joined.
    QTest::newRow("interim of streamed text")
        << true
        << QStringList{uR"(assistant.delta {"delta":"Draft"})"_s,
               uR"(assistant.interim {"text":"Final draft","already_streamed":true})"_s}
        << withHeld(u"shown assistant:Final draft"_s) << true;
    QTest::newRow("interim alone") << true << QStringList{uR"(assistant.interim {"text":"Note"})"_s}
                                   << withHeld(u"shown assistant:Note"_s) << true;
    // The completion repeats the streamed text without adding it a second time, counts one reply
    // and takes the usage nested in the event.
    QTest::newRow("completion counts")
        << true
        << QStringList{uR"(assistant.delta {"delta":"Done"})"_s,
               uR"(assistant.completed {"content":"Done","usage":{"context_used":5,"context_max":10}})"_s}
        << withHeld(u"shown assistant:Done | completed 1 | usage 5/10"_s) << false;
    // A reused response leaves the count at zero, so no "completed" part is expected. The next row
    // does the same for an error status.
    QTest::newRow("reused completion") << true
                                       << QStringList{uR"(assistant.delta {"delta":"Done"})"_s,
                                              u"assistant.boundary {}"_s,
                                              uR"(assistant.completed {"content":"Done","response_reused":true})"_s}
                                       << withHeld(u"shown assistant:Done"_s) << false;
    QTest::newRow("error completion") << true
                                      << QStringList{uR"(assistant.delta {"delta":"Oops"})"_s,
                                             uR"(assistant.completed {"content":"Oops","status":"error"})"_s}
                                      << withHeld(u"shown assistant:Oops"_s) << false;
    // Only the boolean true marks a reuse. The string "true" does not, so this reply counts.
    QTest::newRow("reused as text counts")
        << true
        << QStringList{uR"(assistant.delta {"delta":"Done"})"_s,
               uR"(assistant.completed {"content":"Done","response_reused":"true"})"_s}
        << withHeld(u"shown assistant:Done | completed 1"_s) << false;
    // Text parts are joined with a line break, and content that was never streamed still becomes
    // the message.
    QTest::newRow("content parts")
        << true
        << QStringList{uR"(assistant.completed {"content":[{"type":"text","text":"A"},{"type":"text","text":"B"}]})"_s}
        << withHeld(u"shown assistant:A\nB | completed 1"_s) << false;
    // With no turn to attach to, the content is dropped and nothing is counted, yet the usage is
    // still taken.
    QTest::newRow("completion without a turn")
        << false << QStringList{uR"(assistant.completed {"content":"Hi","usage":{"context_used":1,"context_max":2}})"_s}
        << u"run - | status Working… | usage 1/2"_s << false;
    // Status and usage.
    QTest::newRow("usage of the whole event")
        << true << QStringList{uR"(session.usage {"context_used":3,"context_max":9})"_s} << withHeld(u"usage 3/9"_s)
        << false;
    // Usage may also sit in a member of its own and use the other pair of key names.
    QTest::newRow("usage member")
        << true << QStringList{uR"(session.usage {"usage":{"context_tokens":4,"context_length":8}})"_s}
        << withHeld(u"usage 4/8"_s) << false;
    // A missing text falls back to "Working…", whereas the next row's empty text is kept as it is.
    QTest::newRow("status without text") << true << QStringList{u"assistant.status {}"_s}
                                         << u"run s1 | status Working… | submitted"_s << false;
    QTest::newRow("empty status text") << true << QStringList{uR"(assistant.status {"text":""})"_s}
                                       << u"run s1 | status  | submitted"_s << false;
    // Tools.
    const QString terminalStart
        = uR"(tool.started {"tool_name":"terminal","id":"c1","preview":"ls","args":{"cmd":"ls"}})"_s;
    // The shared id c1 makes the second start refer to the same entry, so one tool is listed.
    // Without ids, as in the next row, two starts cannot be matched and give two entries.
    QTest::newRow("tool started twice")
        << true << QStringList{terminalStart, terminalStart}
        << u"run s1 | status Using terminal… | tool terminal|c1|ls|-|running|ok|{\"cmd\":\"ls\"} | "
           u"submitted"_s
        << false;
    QTest::newRow("tools without ids") << true
                                       << QStringList{uR"(tool.started {"tool_name":"search"})"_s,
                                              uR"(tool.started {"tool_name":"search"})"_s}
                                       << u"run s1 | status Using search… | tool search|-||-|running|ok|null | "
                                          u"tool search|-||-|running|ok|null | submitted"_s
                                       << false;
    QTest::newRow("tool outside a turn") << false
                                         << QStringList{uR"(tool.started {"tool_name":"terminal","id":"c1"})"_s}
                                         << u"run - | status Using terminal…"_s << false;
    // A completion that matches no entry adds a finished one, named "Tool" when the event gives no
    // name.
    QTest::newRow("end of an unseen tool")
        << true << QStringList{uR"(tool.completed {"result":"ok"})"_s}
        << u"run s1 | status Working… | tool Tool|-||ok|finished|ok|null | submitted"_s << true;
    // Both terminals are running and the event has no id, so the later one, c2, finishes and c1
    // keeps running.
    QTest::newRow("end without id: newest of its name")
        << true
        << QStringList{uR"(tool.started {"tool_name":"terminal","id":"c1"})"_s,
               uR"(tool.started {"tool_name":"terminal","id":"c2"})"_s, uR"(tool.completed {"tool_name":"terminal"})"_s}
        << u"run s1 | status Working… | tool terminal|c1||-|running|ok|null | tool terminal|c2||-|finished|ok|null | "
           u"submitted"_s
        << true;
    // The id zz matches nothing, so the entry without an id is finished although c1 started later.
    // That entry keeps "-" as its id but takes the arguments from the completion.
    QTest::newRow("end with an unknown id: newest without call id")
        << true
        << QStringList{uR"(tool.started {"tool_name":"terminal"})"_s,
               uR"(tool.started {"tool_name":"terminal","id":"c1"})"_s,
               uR"(tool.completed {"tool_name":"terminal","id":"zz","args":{"cmd":"pwd"}})"_s}
        << u"run s1 | status Working… | tool terminal|-||-|finished|ok|{\"cmd\":\"pwd\"} | "
           u"tool terminal|c1||-|running|ok|null | submitted"_s
        << true;
    // An object result is stored as compact JSON, and the later null does not erase it.
    QTest::newRow("results") << true
                             << QStringList{uR"(tool.started {"tool_name":"fetch","id":"c1"})"_s,
                                    uR"(tool.completed {"tool_name":"fetch","id":"c1","result":{"a":1}})"_s,
                                    uR"(tool.completed {"tool_name":"fetch","id":"c1","result":null})"_s}
                             << u"run s1 | status Working… | tool fetch|c1||{\"a\":1}|finished|ok|null | submitted"_s
                             << true;
    // Failure can come from a status or from the event's name, and tool c is recorded as failed
    // without ever having started. The three endings together cause one history read.
    QTest::newRow("failure flags")
        << true
        << QStringList{uR"(tool.started {"tool_name":"a","id":"c1"})"_s,
               uR"(tool.completed {"tool_name":"a","id":"c1","status":"failed"})"_s,
               uR"(tool.started {"tool_name":"b","id":"c2"})"_s,
               uR"(tool.completed {"tool_name":"b","id":"c2","is_error":false,"status":"ok"})"_s,
               uR"(tool.failed {"tool_name":"c","id":"c3"})"_s}
        << u"run s1 | status Working… | tool a|c1||-|finished|failed|null | tool b|c2||-|finished|ok|null | "
           u"tool c|c3||-|finished|failed|null | submitted"_s
        << true;
    // Requests.
    const QString approval
        = uR"(approval.request {"request_id":"r1","command":"rm -rf build","description":"Clean","choices":["once","deny",3]})"_s;
    // The same request id is listed once, and the choice 3 is dropped because it is not a string.
    QTest::newRow("approval twice")
        << true << QStringList{approval, approval}
        << u"run s1 | status Waiting for your approval | approval r1|rm -rf build|Clean|once,deny | "
           u"submitted"_s
        << false;
    // Requests without an id are not merged, so both stay. The first gets the default description,
    // the second uses its reason as one.
    QTest::newRow("approval defaults")
        << true << QStringList{u"approval.request {}"_s, uR"(approval.request {"reason":"Because"})"_s}
        << u"run s1 | status Waiting for your approval | approval -||Voderi is asking to run a "
           u"tool.| | approval -||Because| | submitted"_s
        << false;
    const QString secret
        = uR"(secret.request {"request_id":"k1","session_id":"runtime-s1","env_var":"API_KEY","prompt":"Key?"})"_s;
    // Repeating a pending secret neither adds an entry nor resets the status, which stays "Other".
    QTest::newRow("secret twice") << true << QStringList{secret, uR"(assistant.status {"text":"Other"})"_s, secret}
                                  << u"run s1 | status Other | secret k1|API_KEY|Key? | submitted"_s << false;
    // The session must be the conversation's own, either as "s1" or as "runtime-s1"; a request for
    // s2 leaves no trace, not even in the status.
    QTest::newRow("secret of another session")
        << true
        << QStringList{uR"(secret.request {"request_id":"k1","session_id":"runtime-s2","env_var":"API_KEY","prompt":""})"_s}
        << withHeld(QString()) << false;
    QTest::newRow("secret without a variable")
        << true << QStringList{uR"(secret.request {"request_id":"k1","session_id":"s1","prompt":""})"_s}
        << withHeld(QString()) << false;
    // Cancelling takes effect for secrets but not for approvals: r1 stays pending.
    QTest::newRow("cancel of an approval")
        << true << QStringList{approval, uR"(request.cancel {"method":"approval","id":"r1"})"_s}
        << u"run s1 | status Waiting for your approval | approval r1|rm -rf build|Clean|once,deny | "
           u"submitted"_s
        << false;
    QTest::newRow("cancel of one secret")
        << true
        << QStringList{secret,
               uR"(secret.request {"request_id":"k2","session_id":"s1","env_var":"TOKEN","prompt":""})"_s,
               uR"(request.cancel {"method":"secret","id":"k1"})"_s}
        << u"run s1 | status Waiting for secure input | secret k2|TOKEN| | submitted"_s << false;
    // No secret matches zz, but the status is still worked out again from what is pending, so
    // "Other" gives way to the approval's text.
    QTest::newRow("cancel of an unknown secret")
        << true
        << QStringList{approval, uR"(assistant.status {"text":"Other"})"_s,
               uR"(request.cancel {"method":"secret","id":"zz"})"_s}
        << u"run s1 | status Waiting for your approval | approval r1|rm -rf build|Clean|once,deny | submitted"_s
        << false;
    // Endings reported by the server.
    QTest::newRow("run failed") << true << QStringList{u"run.failed {}"_s}
                                << withHeld(u"error The Voderi turn did not finish."_s) << false;
    // Unlike a failed run, this event also causes a history read.
    QTest::newRow("error event") << true << QStringList{uR"(error {"message":"Boom"})"_s} << withHeld(u"error Boom"_s)
                                 << true;
    // The error member wins over the message member when both are present.
    QTest::newRow("interrupted") << true
                                 << QStringList{uR"(run.interrupted {"error":"Stopped by user","message":"x"})"_s}
                                 << withHeld(u"error Stopped by user"_s) << false;
    QTest::newRow("cancelled") << true << QStringList{u"run.cancelled {}"_s} << u"run s1 | status Stopped | submitted"_s
                               << false;
    // Three events, one shared history read, and no change to the printed state.
    QTest::newRow("stored conversation changed")
        << true << QStringList{u"background.complete {}"_s, u"btw.complete {}"_s, u"subagent.complete {}"_s}
        << withHeld(QString()) << true;
    // Event names are case-sensitive, so "Assistant.Delta" adds no text.
    QTest::newRow("unknown names") << true << QStringList{u"run.heartbeat {}"_s, uR"(Assistant.Delta {"delta":"x"})"_s}
                                   << withHeld(QString()) << false;
    // Unparsable data acts like an event without fields, giving the same result as a status
    // without text.
    QTest::newRow("data that is not JSON")
        << true << QStringList{u"assistant.status not json"_s} << u"run s1 | status Working… | submitted"_s << false;
}

void ConversationEventsTest::events()
{
    QFETCH(bool, live);
    QFETCH(QStringList, events);
    QFETCH(bool, reloads);

    ConversationFixture fixture;
    fixture.playForEveryPrompt(ConversationFixture::holdingScenario);
    Conversation &conversation = *fixture.conversation;
    if (live) {
        QVERIFY(fixture.observe());
        QVERIFY(fixture.sendAndWaitForRun(u"Go"_s));
        // Waits for the scenario's own status, which could otherwise arrive after the row's events
        // and overwrite what they set.
        QVERIFY(spinUntil([&] { return conversation.status() == u"Holding"; }));
    }
    // Taken after the set-up, so reads made while observing and sending are not charged to the
    // events.
    const int readsBefore = fixture.historyReads();

    for (const QString &event : std::as_const(events))
        conversation.handle(eventFrom(event));
    // Republish what is still pending, as the next 33 ms would.
    fixture.advance(std::chrono::milliseconds(33));
    QTEST(summary(conversation), "expected");
    // Waits for an expected read to happen. With none expected this holds at once, so the queue is
    // drained and the count compared again to catch a surplus read.
    QVERIFY(spinUntil([&] { return fixture.historyReads() == readsBefore + (reloads ? 1 : 0); }));
    drainEvents();
    QCOMPARE(fixture.historyReads(), readsBefore + (reloads ? 1 : 0));
}

// Follows a reply from prompt to stored history, with a stop in the middle: the script waits at
// the approval, and the answer given there is put in place of {answer} in the later text.
void ConversationEventsTest::scriptedReplyEndToEnd()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(R"({"steps":[
        {"event":{"type":"thinking.delta","payload":{"text":"Let me look"}}},
        {"event":{"type":"tool.start","payload":{"name":"terminal","id":"t1","preview":"ls","args":{"cmd":"ls"}}}},
        {"event":{"type":"tool.complete","payload":{"name":"terminal","id":"t1","result":"a.txt"}}},
        {"approval":{"command":"rm a.txt","description":"Remove the file","choices":["once","deny"]}},
        {"event":{"type":"message.delta","payload":{"text":"Answer: {answer}"}}},
        {"event":{"type":"message.complete","payload":{"text":"Answer: {answer}",
            "usage":{"context_used":1500,"context_max":200000}}}}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    QVERIFY(fixture.sendAndWaitForRun(u"Clean up"_s));

    // The script goes no further until the approval is answered, so the state can be inspected
    // here without racing later events.
    QVERIFY(spinUntil([&] { return conversation.needsUserInput(); }));
    fixture.advance(std::chrono::milliseconds(33));
    // The reasoning and the finished tool are already there, but the message is empty because its
    // text comes after the approval.
    QCOMPARE(summary(conversation),
        u"run s1 | status Waiting for your approval | approval approval-4|rm a.txt|Remove the file|once,deny | "
        u"reasoning Let me look | tool terminal|t1|ls|a.txt|finished|ok|{\"cmd\":\"ls\"} | shown assistant: | submitted"_s);

    runTask(conversation.resolveApproval(u"once"_s));
    // Answering only releases the script; the remaining text and the completion still have to
    // arrive before the counts can be checked.
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(conversation.completedReplyCount(), 1);
    // 1500 and 200000 are shortened to thousands, with the decimal kept only where it is needed.
    QCOMPARE(conversation.contextUsageText(), u"1.5K/200K"_s);
    QCOMPARE(conversation.messages().constLast().content, u"Answer: once"_s);
    // Once the server's copy confirms the turn (at the latest on the next poll), its live tool
    // activity goes with it: the stored call and result stand in its place, with the call's
    // arguments but without the live preview.
    fixture.advance(std::chrono::seconds(2));
    const QStringList stored{u"reasoning Let me look"_s, u"tool terminal|t1||a.txt|finished|ok|{\"cmd\":\"ls\"}"_s};
    QVERIFY(spinUntil([&] { return lastTurnActivity(conversation) == stored; }));
    // Replacing the live turn with the stored one must not lose or change the reply text.
    QCOMPARE(conversation.messages().constLast().content, u"Answer: once"_s);
}

// Runs the tests under a QCoreApplication, which gives the waits an event loop without needing a
// display. The moc include below is required because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(ConversationEventsTest)
#include "tst_conversationevents.moc"
