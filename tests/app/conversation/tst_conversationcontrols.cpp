/*
 * Tests what a user can do while a reply runs: stop it, steer it, approve a step or hand over a
 * secret. Two connections matter throughout: one observes the session's activity, the other
 * carries the turn, and many checks ask which of them received a request. Helpers bring the chat
 * into a held turn or up to a secret request, after which a test acts and compares status, draft,
 * error and the simulator's records. Observed activity follows the test clock, so a change on the
 * server becomes visible only after advance(). Guard tests skip the server and feed events
 * straight into the conversation.
 */
#include "ConversationFixture.h"
#include "RunTask.h"
#include "ScriptedMethod.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = VoderiError::Kind;

namespace {

// The turn completes only after the secret step, so its end shows that the agent got its answer.
const QByteArray asksForASecret = R"({"steps":[
    {"secret":{"env_var":"API_KEY","prompt":"Your API key"}},
    {"event":{"type":"message.complete","payload":{"text":"Stored it"}}}]})";

// The connection that observes the session's activity, and the chat's own, which carries the turn.
SimGatewayConnection *observerConnection(ConversationFixture &fixture)
{
    // Null before the observation has sent its first request, so callers observe first.
    return fixture.connectionWith(u"session.active_list"_s);
}

SimGatewayConnection *turnConnection(ConversationFixture &fixture)
{
    // Null before a prompt has reached the server, so callers send first.
    return fixture.connectionWith(u"prompt.submit"_s);
}

// Starts a held turn and waits until the observed activity reports it working.
bool holdRunningTurn(ConversationFixture &fixture)
{
    fixture.playForEveryPrompt(ConversationFixture::holdingScenario);
    // The order counts: the observation must have delivered an activity before the prompt is sent.
    if (!fixture.observe() || !fixture.sendAndWaitForRun(u"Work on it"_s))
        return false;
    // Having a run id is not enough. The observed activity still says idle until the next read,
    // which needs time on the test clock, and canSteer() turns true once it reports the work.
    fixture.advance(1s);
    return spinUntil([&] { return fixture.conversation->canSteer(); });
}

// Starts a turn whose agent asks for a secret, and waits for the request.
bool waitForASecretRequest(ConversationFixture &fixture)
{
    fixture.playForEveryPrompt(asksForASecret);
    // Stops at the first step that fails, so a false result can mean a failed observation, send or
    // request.
    return fixture.observe() && fixture.sendAndWaitForRun(u"Set up the key"_s)
        && spinUntil([&] { return !fixture.conversation->secureInputs().isEmpty(); });
}

// The results a connection received for the server's request of that id.
QList<JSONValue> answersTo(const SimGatewayConnection *connection, const QString &id)
{
    QList<JSONValue> answers;
    for (const JSONValue &message : connection->messages()) {
        // Both sides number their messages, so the id alone could match one of the client's own
        // requests. Requests carry a method and answers do not, which tells them apart.
        if (message[u"id"].string() == id && !message.object().contains(u"method"))
            answers.append(message[u"result"]);
    }
    return answers;
}

// Every text the conversation's status line took.
class StatusLog
{
public:
    explicit StatusLog(const Conversation &conversation)
    {
        // The connection is bound to m_context and so ends with the log. The slot keeps references
        // to the log and the conversation, so the log must not outlive its use of either.
        QObject::connect(&conversation, &Conversation::statusChanged, &m_context,
            [this, &conversation] { m_texts.append(conversation.status()); });
    }

    const QStringList &texts() const { return m_texts; }

private:
    // A QObject cannot be copied, which makes the log uncopyable too and keeps the captured
    // pointer to it valid.
    QObject m_context;
    QStringList m_texts;
};

// Everything the conversation shows, as JSON text.
QString everyProperty(const Conversation &conversation)
{
    QString text;
    const QMetaObject *meta = conversation.metaObject();
    // Walks the properties through the meta-object, so one added later is searched without a
    // change here.
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const QVariant value = meta->property(index).read(&conversation);
        // A JSON document needs an object or array at its top, so each value is wrapped in a map.
        text += QString::fromUtf8(QJsonDocument::fromVariant(QVariantMap{{u"v"_s, value}}).toJson());
    }
    // The transcript, reasoning, draft, status and error are added directly, so the search does
    // not depend on how a property's type turns into JSON.
    for (const ChatMessage &message : conversation.messages())
        text += message.content + message.reasoning;
    return text + conversation.draft() + conversation.status() + conversation.error().value_or(QString());
}

} // namespace

// The controls of a running chat against the simulator: stopping, steering, and answering the
// agent's approvals and secret requests.
class ConversationControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopThroughTheRunningActivity();
    void stopThroughTheRunID();
    void stopBeforeTheRunHasAnID_data();
    void stopBeforeTheRunHasAnID();
    void failedStop();
    void steering_data();
    void steering();
    void steeringDoesNothing_data();
    void steeringDoesNothing();
    void steeringOutlivesTheObservation();
    void steeringNoticeEndsWithTheResponse();
    void previewSteering();
    void approvalOnTheRunsGateway();
    void approvalGuards();
    void approvalFailuresKeepIt_data();
    void approvalFailuresKeepIt();
    void statusAfterAnApproval_data();
    void statusAfterAnApproval();
    void secretAnsweredOnceAndKeptNowhere();
    void secretSkipped();
    void endedSecretRequest();
    void secretGuards();
};

void ConversationControlsTest::stopThroughTheRunningActivity()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    // A run id is known as well, so the checks below show that the observed activity takes
    // precedence when both could be used to stop.
    QVERIFY(conversation.runID());
    // Created after the turn is held, so the statuses of its start are not recorded.
    const StatusLog statuses(conversation);

    runTask(conversation.stop());
    QCOMPARE(observerConnection(fixture)->requests(u"session.interrupt"_s).size(), qsizetype(1));
    QCOMPARE(turnConnection(fixture)->requests(u"session.interrupt"_s).size(), qsizetype(0));
    // The server cancels the run; the turn ends with the stream, stopped and without an error.
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    // The whole list is compared, so any status between the two or after them would fail the test.
    QCOMPARE(statuses.texts(), (QStringList{u"Stopping…"_s, u"Stopped"_s}));
    QVERIFY(!conversation.error());
}

void ConversationControlsTest::stopThroughTheRunID()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(ConversationFixture::holdingScenario);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Time is not advanced after this, unlike in holdRunningTurn(), which is what leaves the
    // observed activity behind the turn.
    QVERIFY(fixture.sendAndWaitForRun(u"Work on it"_s));
    // The observed activity still reports the session idle.
    QCOMPARE(conversation.activity()->state, SessionActivity::State::idle);
    const StatusLog statuses(conversation);

    runTask(conversation.stop());
    // With the activity idle, the stop falls back to the run id and goes out on the connection
    // that carries the turn.
    QCOMPARE(turnConnection(fixture)->requests(u"session.interrupt"_s).size(), qsizetype(1));
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(statuses.texts(), (QStringList{u"Stopping…"_s, u"Stopped"_s}));
    QVERIFY(!conversation.error());
}

void ConversationControlsTest::stopBeforeTheRunHasAnID_data()
{
    // The first two columns describe the server: whether it kept the prompt, and whether its
    // history can be read. The other three are what the user is left with: the draft, whether the
    // message stays in the transcript, and the error.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("historyFails");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("error");
    const QString unconfirmed = u"Voderi may have received this message before it was stopped, but the stop could "
                                u"not be confirmed. Check the chat before sending it again."_s;
    // The history shows no copy: the message was never sent and returns to the composer.
    QTest::newRow("not taken") << false << false << u"Never mind"_s << false << QString();
    // The history has the message, so it stays in the transcript, the composer remains empty and
    // there is nothing to report.
    QTest::newRow("taken") << true << false << QString() << true << QString();
    // Without the history nobody knows: the message stays, and the user hears why.
    QTest::newRow("not taken, history unreadable") << false << true << QString() << true << unconfirmed;
    // The same result as the row above, since an unreadable history hides whether the prompt was
    // stored.
    QTest::newRow("taken, history unreadable") << true << true << QString() << true << unconfirmed;
}

void ConversationControlsTest::stopBeforeTheRunHasAnID()
{
    QFETCH(bool, stored);
    QFETCH(bool, historyFails);
    QFETCH(QString, draft);
    QFETCH(bool, shown);
    QFETCH(QString, error);
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.startUnansweredSend(u"Never mind"_s));
    // A pending request is planted so that the test can see the stop remove it.
    conversation.setSecureInputs({SecureInputRequest{u"k1"_s, u"runtime-s1"_s, u"KEY"_s, QString()}});
    // The server stored the prompt although its answer never came.
    if (stored) {
        // Set only now, after the history read of observe(), so this copy can be found only by a
        // later read.
        fixture.session().messages
            = JSONArray{JSONObject{{u"id"_s, u"u0"_s}, {u"role"_s, u"user"_s}, {u"content"_s, u"Never mind"_s}}};
    }
    // Injected more than once: the network layer resends a request once by itself.
    if (historyFails)
        fixture.simulator().injectFault(SimFault::withStatus(502), 10, u"api/sessions/s1/messages"_s, "GET");

    runTask(conversation.stop());
    QVERIFY(conversation.secureInputs().isEmpty());
    QVERIFY(!conversation.hasTask());
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    // The draft and the transcript must agree: the message is in exactly one of them, neither lost
    // nor doubled.
    QCOMPARE(conversation.messages().size(), qsizetype(shown ? 1 : 0));
    if (shown)
        QCOMPARE(conversation.messages().constFirst().content, u"Never mind"_s);
    QCOMPARE(conversation.draft(), draft);
    QCOMPARE(conversation.error().value_or(QString()), error);
    // Neither a run id nor a working activity is known, so there is nothing to interrupt on the
    // server.
    QVERIFY(turnConnection(fixture)->requests(u"session.interrupt"_s).isEmpty());
}

void ConversationControlsTest::failedStop()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    fixture.simulator().gateway().setMethod(u"session.interrupt"_s, scriptedMethod(u"error 4005"_s));

    runTask(conversation.stop());
    QCOMPARE(conversation.error(), u"Voderi (4005): Refused"_s);
    // The status goes back to what the turn last reported instead of staying at "Stopping…",
    // because the turn goes on.
    QCOMPARE(conversation.status(), u"Holding"_s);
    QVERIFY(conversation.isSending());
}

void ConversationControlsTest::steering_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("typeMeanwhile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("draft");

    // An accepted text leaves the composer empty and gives no error.
    QTest::newRow("queued") << u"queued"_s << false << QString() << QString();
    QTest::newRow("rejected") << u"rejected"_s << false << VoderiError(Kind::steeringRejected).message()
                              << u"Add tests too"_s;
    // The rejected text would normally return, but newer text in the composer is kept.
    QTest::newRow("rejected, typed meanwhile")
        << u"rejected"_s << true << VoderiError(Kind::steeringRejected).message() << u"New text"_s;
    // This code and -32601 in the next row, the JSON-RPC code for an unknown method, both lead to
    // the same message that steering is unavailable.
    QTest::newRow("not offered") << u"4010"_s << false << VoderiError(Kind::steeringUnavailable).message()
                                 << u"Add tests too"_s;
    QTest::newRow("unknown method") << u"-32601"_s << false << VoderiError(Kind::steeringUnavailable).message()
                                    << u"Add tests too"_s;
    // The wording resembles the rows above, but the code decides: 4002 is passed on with the
    // server's own text.
    QTest::newRow("server's own error") << u"4002"_s << false << u"Voderi (4002): Steering is not available"_s
                                        << u"Add tests too"_s;
    // An answer that is neither "queued" nor "rejected" leaves open whether the text was taken, so
    // it is not put back, where it might be sent twice.
    QTest::newRow("uncertain") << u"maybe"_s << false << VoderiError(Kind::steeringUncertain).message() << QString();
}

void ConversationControlsTest::steering()
{
    QFETCH(QString, answer);
    QFETCH(bool, typeMeanwhile);
    QFETCH(QString, error);
    QFETCH(QString, draft);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    bool isCode = false;
    // One column serves both kinds of answer. A number such as "4010" or "-32601" parses and is
    // set as an error code; "queued" does not parse and is set as the answer's text.
    const qint64 code = answer.toLongLong(&isCode);
    fixture.simulator().agent().setSteerAnswer(isCode ? std::variant<QString, qint64>(code) : answer);
    conversation.setDraft(u"  Add tests too \n"_s);
    // Earlier steps have read the history already, so the check at the end is made against this
    // count.
    const int reads = fixture.historyReads();

    conversation.submit();
    QVERIFY(conversation.isSteering());
    QVERIFY(!conversation.canSteer());
    QCOMPARE(conversation.draft(), QString());
    // The prompt of the held turn is the first, the steering text the second.
    QCOMPARE(conversation.sentMessageCount(), 2);
    // At this point the composer is empty and the answer is still outstanding.
    if (typeMeanwhile)
        conversation.setDraft(u"New text"_s);
    QVERIFY(spinUntil([&] { return !conversation.isSteering(); }));

    QCOMPARE(conversation.error().value_or(QString()), error);
    // A returned text is the trimmed one: "  Add tests too \n" comes back as "Add tests too",
    // unlike a slash command, which returns as typed.
    QCOMPARE(conversation.draft(), draft);
    QCOMPARE(conversation.steeringNotice(),
        error.isEmpty() ? std::optional(u"Steering accepted by Voderi."_s) : std::nullopt);
    // Steering goes through the connection that observes the activity, not the one that carries
    // the turn.
    const auto steered = observerConnection(fixture)->requests(u"session.steer"_s);
    QCOMPARE(steered.size(), qsizetype(1));
    QCOMPARE(steered.constFirst()[u"params"][u"text"].string(), u"Add tests too"_s);
    // The history is read exactly once more, whatever the answer was, including the refusals.
    QCOMPARE(fixture.historyReads(), reads + 1);
}

void ConversationControlsTest::steeringDoesNothing_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<bool>("starting");

    QTest::newRow("white space only") << u" \n "_s << false << false;
    QTest::newRow("with an attachment") << u"More"_s << true << false;
    QTest::newRow("activity starting") << u"More"_s << false << true;
}

void ConversationControlsTest::steeringDoesNothing()
{
    QFETCH(QString, draft);
    QFETCH(bool, attachment);
    QFETCH(bool, starting);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    if (starting) {
        // The running turn is turned into one whose activity is still starting; after the next
        // read steering must no longer be offered.
        fixture.simulator().agent().setStatus(u"runtime-s1"_s, u"starting"_s);
        fixture.advance(1s);
        QVERIFY(spinUntil([&] { return !conversation.canSteer(); }));
    }
    if (attachment)
        conversation.addAttachment(ChatAttachment(QUuid::createUuid(), u"a.txt"_s, u"text/plain"_s, "a"_ba));
    conversation.setDraft(draft);
    const qint64 revision = conversation.composerRevision();

    // Called directly and not through submit(), so the checks inside steer() itself are what stops
    // it.
    conversation.steer();
    QVERIFY(!conversation.isSteering());
    QCOMPARE(conversation.draft(), draft);
    // An unchanged revision shows that the composer was not emptied and refilled on the way.
    QCOMPARE(conversation.composerRevision(), revision);
    // The one message is the prompt of the held turn.
    QCOMPARE(conversation.sentMessageCount(), 1);
}

void ConversationControlsTest::steeringOutlivesTheObservation()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    SimGatewayConnection *observer = observerConnection(fixture);
    // The server takes its time to answer the steering.
    SimGateway &gateway = fixture.simulator().gateway();
    // The current handler is copied before it is replaced, because the new one wraps it: it gives
    // the same answer, only later.
    const SimMethod steer = gateway.methodFor(u"session.steer"_s);
    gateway.setMethod(u"session.steer"_s, [steer](const SimRequest &request, SimGatewayConnection &connection) {
        return steer(request, connection).after(150ms);
    });
    conversation.setDraft(u"Add tests too"_s);
    conversation.submit();
    // The observation may end only after the request has arrived; otherwise the test would not
    // cover an answer that is still outstanding.
    QVERIFY(spinUntil([&] { return !observer->requests(u"session.steer"_s).isEmpty(); }));

    // The window goes inactive before the answer: the connection stays open until it arrives.
    conversation.stopObservingSession();
    QVERIFY(spinUntil([&] { return !conversation.isSteering(); }));
    QCOMPARE(conversation.steeringNotice(), u"Steering accepted by Voderi."_s);
    QVERIFY(!conversation.error());
    // Once the answer is in, nothing holds the connection any more and it closes.
    QVERIFY(spinUntil([&] { return !observer->isOpen(); }));
}

void ConversationControlsTest::steeringNoticeEndsWithTheResponse()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    conversation.setDraft(u"Add tests too"_s);
    conversation.submit();
    QVERIFY(spinUntil([&] { return !conversation.isSteering(); }));
    QCOMPARE(conversation.steeringNotice(), u"Steering accepted by Voderi."_s);

    // The response is stopped: once the session is idle again, the notice has nothing to report.
    runTask(conversation.stop());
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    // The turn has ended locally, but the activity still says working. The next read, a second
    // later on the test clock, reports the session idle and so ends the notice.
    fixture.advance(1s);
    QVERIFY(spinUntil([&] { return !conversation.isBusy(); }));
    QCOMPARE(conversation.steeringNotice(), std::nullopt);

    // Nor does it come back with the next turns.
    QVERIFY(fixture.sendAndWaitForRun(u"Next"_s));
    QCOMPARE(conversation.steeringNotice(), std::nullopt);
}

void ConversationControlsTest::previewSteering()
{
    // A preview conversation answers by itself: it can be steered directly after sending, without
    // observe() or any server activity.
    ConversationFixture fixture(true);
    Conversation &conversation = *fixture.conversation;
    conversation.setDraft(u"Hi"_s);
    conversation.submit();
    QVERIFY(conversation.canSteer());

    conversation.setDraft(u"Shorter please"_s);
    conversation.submit();
    QVERIFY(spinUntil([&] { return !conversation.isSteering(); }));
    QCOMPARE(conversation.steeringNotice(), u"Steering accepted by Voderi."_s);
    // Neither the message nor the steering may have caused a request.
    QVERIFY(fixture.simulator().requests().isEmpty());
}

void ConversationControlsTest::approvalOnTheRunsGateway()
{
    ConversationFixture fixture;
    // The simulator puts the received choice in place of {answer}, so the final reply shows what
    // reached the agent.
    fixture.playForEveryPrompt(R"({"steps":[
        {"approval":{"command":"rm -rf build","description":"Clean the build","choices":["once","deny"]}},
        {"event":{"type":"message.complete","payload":{"text":"You chose {answer}"}}}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    QVERIFY(fixture.sendAndWaitForRun(u"Clean"_s));
    QVERIFY(spinUntil([&] { return conversation.pendingApproval().has_value(); }));
    QCOMPARE(conversation.status(), u"Waiting for your approval"_s);

    runTask(conversation.resolveApproval(u"once"_s));
    QVERIFY(!conversation.isResolvingApproval());
    QVERIFY(conversation.approvals().isEmpty());
    // The status changes as soon as the approval is settled, before the reply arrives.
    QCOMPARE(conversation.status(), u"Working…"_s);
    // The server's own request id, on the connection that asked.
    QVERIFY(spinUntil([&] { return !answersTo(turnConnection(fixture), u"approval-1"_s).isEmpty(); }));
    const auto answers = answersTo(turnConnection(fixture), u"approval-1"_s);
    // Exactly one answer, so the choice was not sent twice.
    QCOMPARE(answers.size(), qsizetype(1));
    QCOMPARE(answers.constFirst()[u"choice"].string(), u"once"_s);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(conversation.messages().constLast().content, u"You chose once"_s);
}

void ConversationControlsTest::approvalGuards()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // The event is handed to the conversation directly, without a server turn, so the guards can
    // be tested with and without a run id.
    const ServerEvent request{u"approval.request"_s, uR"({"request_id":"r1","choices":["once","deny"]})"_s};

    // No run id yet.
    conversation.handle(request);
    runTask(conversation.resolveApproval(u"once"_s));
    QCOMPARE(conversation.approvals().size(), qsizetype(1));
    QVERIFY(!conversation.error());

    // A choice the approval does not offer.
    conversation.handle(ServerEvent{u"run.started"_s, uR"({"run_id":"s1"})"_s});
    // Counts changes of the resolving state. Zero shows that the choice was refused before any
    // work began, not merely that it had ended again.
    QSignalSpy resolving(&conversation, &Conversation::isResolvingApprovalChanged);
    runTask(conversation.resolveApproval(u"always"_s));
    QCOMPARE(resolving.count(), 0);
    QCOMPARE(conversation.approvals().size(), qsizetype(1));
    // Neither attempt got as far as opening a connection.
    QVERIFY(fixture.simulator().gateway().connections().isEmpty());
}

void ConversationControlsTest::approvalFailuresKeepIt_data()
{
    QTest::addColumn<QString>("request");

    // Without an id there is nothing the answer could refer to.
    QTest::newRow("no request id") << uR"({"choices":["once"]})"_s;
    QTest::newRow("unknown to the run's connection") << uR"({"request_id":"r9","choices":["once"]})"_s;
}

void ConversationControlsTest::approvalFailuresKeepIt()
{
    QFETCH(QString, request);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // A real turn with a run id is needed to get past the guards, so that the failure comes from
    // answering the request.
    QVERIFY(holdRunningTurn(fixture));
    conversation.handle(ServerEvent{u"approval.request"_s, request});

    runTask(conversation.resolveApproval(u"once"_s));
    QCOMPARE(conversation.error(), VoderiError(Kind::invalidResponse).message());
    // The approval stays pending after the failure, so the user can still decide, and the status
    // keeps asking for it.
    QCOMPARE(conversation.approvals().size(), qsizetype(1));
    QCOMPARE(conversation.status(), u"Waiting for your approval"_s);
    QVERIFY(!conversation.isResolvingApproval());
}

void ConversationControlsTest::statusAfterAnApproval_data()
{
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("status");

    const QString approval = uR"(approval.request {"request_id":"approval-1","choices":["once"]})"_s;
    QTest::newRow("nothing else") << QStringList{} << u"Working…"_s;
    // Each entry is an event name, a space and its JSON payload, which the test splits again.
    QTest::newRow("another approval") << QStringList{uR"(approval.request {"request_id":"r2","choices":["deny"]})"_s}
                                      << u"Waiting for your approval"_s;
    QTest::newRow("a secret request")
        << QStringList{uR"(secret.request {"request_id":"k1","session_id":"runtime-s1","env_var":"KEY","prompt":""})"_s}
        << u"Waiting for secure input"_s;
}

void ConversationControlsTest::statusAfterAnApproval()
{
    QFETCH(QStringList, pending);

    ConversationFixture fixture;
    // The late final event keeps the turn open, so the status under test is not replaced by the
    // end of the reply.
    fixture.playForEveryPrompt(R"({"steps":[
        {"approval":{"command":"deploy","choices":["once"]}},
        {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    QVERIFY(fixture.sendAndWaitForRun(u"Deploy"_s));
    QVERIFY(spinUntil([&] { return conversation.pendingApproval().has_value(); }));
    for (const QString &line : std::as_const(pending)) {
        // The first space separates name and payload. For "approval.request {…}" it is at index
        // 16, so the name is the first 16 characters and the JSON starts at 17.
        const qsizetype space = line.indexOf(u' ');
        conversation.handle(ServerEvent{line.left(space), line.mid(space + 1)});
    }

    runTask(conversation.resolveApproval(u"once"_s));
    QTEST(conversation.status(), "status");
    // The approval from the server is settled, so those left are the added ones: the filter finds
    // one line in the second row and none in the others.
    QCOMPARE(conversation.approvals().size(), qsizetype(pending.filter(u"approval"_s).size()));
}

void ConversationControlsTest::secretAnsweredOnceAndKeptNowhere()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(waitForASecretRequest(fixture));
    // A copy, because the conversation's list is emptied below while the request is still needed
    // to submit again and to look up its answers.
    const SecureInputRequest request = conversation.secureInputs().constFirst();
    QCOMPARE(request.environmentVariable, u"API_KEY"_s);
    QCOMPARE(conversation.status(), u"Waiting for secure input"_s);
    QVERIFY(!conversation.isEncryptedConnection());
    const QString secret = u"sk-live-4b1d"_s;

    // Over plain HTTP the value goes out only with the user's consent.
    runTask(conversation.submitSecureInput(request, secret, false));
    // Without consent the request stays pending and nothing goes out, so the user can still agree.
    QCOMPARE(conversation.secureInputs().size(), qsizetype(1));
    QVERIFY(answersTo(turnConnection(fixture), request.id).isEmpty());

    runTask(conversation.submitSecureInput(request, secret, true));
    QVERIFY(!conversation.resolvingSecureInputID());
    QVERIFY(conversation.secureInputs().isEmpty());
    QCOMPARE(conversation.status(), u"Working…"_s);
    // Answered once: the request is gone, so a second submission does nothing.
    runTask(conversation.submitSecureInput(request, secret, true));
    QVERIFY(spinUntil([&] { return !answersTo(turnConnection(fixture), request.id).isEmpty(); }));
    // Gives a second answer, had one been sent, the chance to arrive before the answers are
    // counted.
    drainEvents();
    const auto answers = answersTo(turnConnection(fixture), request.id);
    QCOMPARE(answers.size(), qsizetype(1));
    QCOMPARE(answers.constFirst()[u"value"].string(), secret);

    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    // Checked after the turn has ended, so the final state of the transcript and the status is
    // searched as well.
    QVERIFY(!everyProperty(conversation).contains(secret));
}

void ConversationControlsTest::secretSkipped()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(waitForASecretRequest(fixture));
    const SecureInputRequest request = conversation.secureInputs().constFirst();

    // Skipping sends nothing secret: no consent needed.
    runTask(conversation.submitSecureInput(request, QString(), false));
    QVERIFY(spinUntil([&] { return !answersTo(turnConnection(fixture), request.id).isEmpty(); }));
    const auto answers = answersTo(turnConnection(fixture), request.id);
    QCOMPARE(answers.size(), qsizetype(1));
    QCOMPARE(answers.constFirst()[u"value"].string(), QString());
    // The agent was waiting for an answer, so a skipped request must still be answered for the
    // turn to go on and end.
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
}

void ConversationControlsTest::endedSecretRequest()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QVERIFY(holdRunningTurn(fixture));
    // A request the run's connection is not waiting for (any more).
    conversation.handle(ServerEvent{
        u"secret.request"_s, uR"({"request_id":"k9","session_id":"runtime-s1","env_var":"KEY","prompt":""})"_s});
    conversation.handle(ServerEvent{u"approval.request"_s, uR"({"request_id":"r1","choices":["once"]})"_s});
    // Sent last, so that this is the status line when the value is submitted, although an approval
    // is pending too.
    conversation.handle(ServerEvent{u"assistant.status"_s, uR"({"text":"Still here"})"_s});
    const SecureInputRequest request = conversation.secureInputs().constFirst();

    runTask(conversation.submitSecureInput(request, u"value"_s, true));
    // Unlike a failed approval, the request is removed: nobody waits for its value any more, and
    // the error tells the user to have it requested again.
    QVERIFY(conversation.secureInputs().isEmpty());
    QCOMPARE(conversation.error(), u"This secure input request has ended. Ask Voderi to request the value again."_s);
    QCOMPARE(conversation.status(), u"Still here"_s);
    QVERIFY(!conversation.resolvingSecureInputID());
}

void ConversationControlsTest::secretGuards()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    const SecureInputRequest first{u"k1"_s, u"s1"_s, u"A"_s, QString()};
    const SecureInputRequest second{u"k2"_s, u"s1"_s, u"B"_s, QString()};
    // Set directly, with no server behind them, so the guards alone decide.
    conversation.setSecureInputs({first, second});

    // No running turn.
    runTask(conversation.submitSecureInput(first, QString(), true));
    QCOMPARE(conversation.secureInputs().size(), qsizetype(2));
    // Not the first pending request.
    conversation.setSending(true);
    // Sending is now switched on, so the first guard no longer applies and the order of the
    // requests is what holds this one back: k1 has to be answered before k2.
    runTask(conversation.submitSecureInput(second, QString(), true));
    QCOMPARE(conversation.secureInputs().size(), qsizetype(2));
    // A refused submission is silent, leaving both requests and the error untouched.
    QVERIFY(!conversation.error());
    QVERIFY(fixture.simulator().gateway().connections().isEmpty());
}

QTEST_GUILESS_MAIN(ConversationControlsTest)
#include "tst_conversationcontrols.moc"
