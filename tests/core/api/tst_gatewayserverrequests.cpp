/*
 * Runs a DashboardGateway against a simulated server over loopback and checks both directions of
 * their JSON-RPC traffic: server messages become events or are refused, and the caller's answers
 * go back under the server's own request id. init() opens a new gateway, connection and event
 * stream for each test. A test typically sends through m_connection, reads events with
 * eventsUpToMarker(), then looks at received() for what the gateway wrote back. Both calls also
 * act as barriers, so a check that nothing happened comes after the earlier messages were handled.
 * Tests move time by hand through a TestClock.
 */
#include "LoopbackGateway.h"
#include "RunTask.h"
#include "SecretLog.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "errors/NetworkError.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace std::chrono_literals;

// What the gateway does with the server's own messages, and its runtime session, against the
// simulated gateway over loopback.
class GatewayServerRequestsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eventNotificationsReachTheStream();
    void aSecondEventStreamReplacesTheFirst();
    void approvalsBecomeEvents_data();
    void approvalsBecomeEvents();
    void approvalsWithNumericIdsStayApart();
    void aFloodOfApprovalsForgetsTheOldest();
    void secretRequestsBecomeEvents();
    void unacceptableSecretRequestsAreRefused_data();
    void unacceptableSecretRequestsAreRefused();
    void aRepeatedSecretRequestIsAnsweredOnce();
    void aCancelEventSettlesItsSecretRequest();
    void unsupportedServerRequestsAreRefused_data();
    void unsupportedServerRequestsAreRefused();
    void resumeIsSingleFlight();
    void resumeParams_data();
    void resumeParams();
    void resumeFailures();
    void imageAttachmentCapability_data();
    void imageAttachmentCapability();
    void imageAttachmentCheckAsksAgainAfterATimeOut();

private:
    // Reads the next event, which must be there after the marker event that ends a test's batch.
    std::optional<JSONValue> nextEvent();
    // Sends a marker event and returns the events that arrived before it.
    QList<JSONValue> eventsUpToMarker();
    // What the simulator has received from the gateway once everything sent so far has arrived
    // (a request's round trip flushes what went before it).
    QList<JSONValue> received();

    std::unique_ptr<LoopbackGateway> m_loopback;
    // Shared with the gateway, so a test can run out a request's time limit without really
    // waiting.
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<DashboardGateway> m_gateway;
    // The server's end of the connection. It is not deleted here, and init() sets it anew for each
    // test.
    SimGatewayConnection *m_connection = nullptr;
    // Has no value until init() has a gateway to take the stream from.
    std::optional<AsyncQueue<JSONValue>> m_events;
};

namespace {

JSONValue json(const QByteArray &text)
{
    return JSONValue::parse(text);
}

// The queue is passed by value, so the coroutine keeps its own handle even if m_events is replaced
// or reset while the read waits. Copies share their contents, so an event read here is gone from
// m_events too.
QCoro::Task<std::optional<JSONValue>> readEvent(AsyncQueue<JSONValue> events)
{
    co_return co_await events.next();
}

// Must differ from each event a test sends, since eventsUpToMarker() stops at the first event
// equal to it.
const JSONValue marker = JSONObject{{"type", "marker"}};

// The error reply expected from the gateway. Tests compare the whole message, so an extra or
// missing member fails them too.
JSONValue refusal(const JSONValue &id, qint64 code, const QString &message)
{
    return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"error", JSONObject{{"code", code}, {"message", message}}}};
}

// The reply to an answered request. Its result has a single member: "choice" for an approval,
// "value" for a secret.
JSONValue answer(const JSONValue &id, const QString &member, const QString &value)
{
    return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", JSONObject{{member, value}}}};
}

const QString secureInputRefusal = QStringLiteral("Invalid or expired secure input request.");

// Belongs to the runtime session RT, so a test must call setRuntime("RT") before sending this or
// the gateway refuses it.
const JSONValue secretParams = json(R"({"session_id":"RT","env_var":"API_KEY","prompt":"Your key?"})");

} // namespace

void GatewayServerRequestsTest::initTestCase()
{
    // Qt Test calls this before the first test and cleanupTestCase() after the last, so the check
    // at the end covers the whole run.
    SecretLog::start();
}

void GatewayServerRequestsTest::cleanupTestCase()
{
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void GatewayServerRequestsTest::init()
{
    m_loopback = std::make_unique<LoopbackGateway>();
    m_clock = std::make_shared<TestClock>();
    auto opened = m_loopback->openGateway(m_clock);
    m_gateway = opened.gateway;
    m_connection = opened.connection;
    // The tests use the pointer without checking it. When init() fails, Qt Test skips the test
    // function.
    QVERIFY(m_connection);
    // Taken before a test sends anything, so that no event arrives without a stream to receive it.
    m_events = m_gateway->eventStream();
}

void GatewayServerRequestsTest::cleanup()
{
    // The gateway closes first and the loopback server goes last, so whatever closing leaves on
    // the event loop runs in drainEvents() while the server still exists.
    if (m_gateway)
        m_gateway->close();
    m_gateway.reset();
    m_events.reset();
    drainEvents();
    m_loopback.reset();
}

QList<JSONValue> GatewayServerRequestsTest::received()
{
    // The connection's message list grows through the whole test and only these flushing requests
    // are taken out. A second call therefore returns the earlier messages again, which is why
    // tests index into the list or compare its size.
    runTask(m_gateway->request("client.capabilities"));
    QList<JSONValue> messages = m_connection->messages();
    messages.removeIf([](const JSONValue &message) { return message[u"method"] == JSONValue("client.capabilities"); });
    return messages;
}

std::optional<JSONValue> GatewayServerRequestsTest::nextEvent()
{
    return runTask(readEvent(*m_events));
}

QList<JSONValue> GatewayServerRequestsTest::eventsUpToMarker()
{
    m_connection->sendEvent(marker);
    QList<JSONValue> events;
    // The marker is consumed but not returned, so the next batch starts clean. The loop also stops
    // when the stream ends, where nextEvent() gives no value.
    for (auto event = nextEvent(); event && *event != marker; event = nextEvent())
        events.append(*event);
    return events;
}

void GatewayServerRequestsTest::eventNotificationsReachTheStream()
{
    m_connection->sendEvent(json(R"({"type":"message.delta","payload":{"text":"Hi"}})"));
    // An event without params still counts and arrives as a null value.
    m_connection->sendNotification("event");
    // The method name decides here: an "event" sent with an id is passed on like a notification
    // and gets no reply.
    m_connection->sendRequest(5, "event", JSONValue("with id"));
    m_connection->sendNotification("other", JSONValue(1));
    // A null id does not make this a request to be answered, so it gives neither an approval event
    // nor a refusal.
    m_connection->sendJson(json(R"({"jsonrpc":"2.0","id":null,"method":"approval","params":{}})"));
    // JSON that is no usable message, and a reply to an id nobody is waiting for, are dropped
    // without closing the connection.
    m_connection->sendLines({"[1,2]", "{}", "3", R"({"id":"nobody","result":1})"});

    const QList<JSONValue> expected{
        json(R"({"type":"message.delta","payload":{"text":"Hi"}})"), JSONValue(), JSONValue("with id")};
    QCOMPARE(eventsUpToMarker(), expected);
    QVERIFY(received().isEmpty());
    QVERIFY(m_gateway->isOpen());
}

void GatewayServerRequestsTest::aSecondEventStreamReplacesTheFirst()
{
    m_connection->sendEvent("one");
    QCOMPARE(nextEvent(), std::optional<JSONValue>("one"));
    // Keeps a handle on the first stream's queue, as m_events is overwritten next.
    const auto first = *m_events;
    m_events = m_gateway->eventStream();
    m_connection->sendEvent("two");
    QCOMPARE(nextEvent(), std::optional<JSONValue>("two"));
    // The first stream receives nothing more but is not ended either, so a reader still waiting on
    // it would not be woken by the replacement.
    QCOMPARE(first.bufferedCount(), 0);
    QVERIFY(!first.isEnded());
}

void GatewayServerRequestsTest::approvalsBecomeEvents_data()
{
    // The id and params are JSON text as the server sends them, payload is what the event should
    // carry, and approvalID is the text the caller answers with. Empty params mean the member is
    // left out of the request.
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("approvalID");
    // A request_id in the payload wins over the JSON-RPC id: the caller answers "R", and the reply
    // still goes out under 7.
    QTest::newRow("payload with request id")
        << QByteArray("7") << QByteArray(R"({"session_id":"RT","payload":{"request_id":"R","command":"ls"}})")
        << QByteArray(R"({"request_id":"R","command":"ls"})") << "R";
    // A null payload counts as none, so the params themselves become the payload, null member
    // included, and the request id is added.
    QTest::newRow("null payload") << QByteArray(R"("a")") << QByteArray(R"({"payload":null,"tool":"x"})")
                                  << QByteArray(R"({"payload":null,"tool":"x","request_id":"a"})") << "a";
    QTest::newRow("no params") << QByteArray(R"("a1")") << QByteArray() << QByteArray(R"({"request_id":"a1"})") << "a1";
    // The number 5 is not accepted as a request_id and is overwritten with the JSON-RPC id "t".
    QTest::newRow("request id not text") << QByteArray(R"("t")") << QByteArray(R"({"request_id":5})")
                                         << QByteArray(R"({"request_id":"t"})") << "t";
    // An array has no members to carry over, so the payload holds the request id alone.
    QTest::newRow("params not an object")
        << QByteArray(R"("p")") << QByteArray("[1]") << QByteArray(R"({"request_id":"p"})") << "p";
    QTest::newRow("numeric id only") << QByteArray("8") << QByteArray(R"({"payload":{"tool":"x"}})")
                                     << QByteArray(R"({"tool":"x","request_id":"8"})") << "8";
    // An id that is neither text nor a number is known to the caller by its compact JSON text.
    QTest::newRow("object id only") << QByteArray(R"({"n":1})") << QByteArray("{}")
                                    << QByteArray(R"({"request_id":"{\"n\":1}"})") << R"({"n":1})";
}

void GatewayServerRequestsTest::approvalsBecomeEvents()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, payload);
    QFETCH(QString, approvalID);
    const JSONValue requestID = json(id);
    m_connection->sendRequest(
        requestID, "approval", params.isEmpty() ? std::nullopt : std::optional<JSONValue>(json(params)));
    const JSONValue expected = JSONObject{{"type", "approval.request"}, {"payload", json(payload)}};
    QCOMPARE(eventsUpToMarker(), QList<JSONValue>{expected});
    // Nothing may go out before the caller decides, since any reply would settle the approval on
    // the server.
    QVERIFY(received().isEmpty());

    runTask(m_gateway->answerApproval(approvalID, "approve"));
    // The reply carries the id in its original JSON type. In the row with id 8 the caller answers
    // "8" and the server gets the number 8 back.
    QCOMPARE(received(), QList<JSONValue>{answer(requestID, "choice", "approve")});
    // The first answer used up the approval, so the same id is now unknown.
    const auto again = errorOf<VoderiError>(m_gateway->answerApproval(approvalID, "approve"));
    QVERIFY(again);
    QCOMPARE(again->kind(), VoderiError::Kind::invalidResponse);
}

void GatewayServerRequestsTest::approvalsWithNumericIdsStayApart()
{
    m_connection->sendApproval(7, json(R"({"tool":"rm"})"));
    m_connection->sendApproval(9, json(R"({"tool":"ls"})"));
    const QList<JSONValue> events = eventsUpToMarker();
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0][u"payload"][u"request_id"], JSONValue("7"));
    QCOMPARE(events[1][u"payload"][u"request_id"], JSONValue("9"));

    // Answered in reverse order of arrival, so matching by position instead of by id would swap
    // the two choices.
    runTask(m_gateway->answerApproval("9", "approve"));
    runTask(m_gateway->answerApproval("7", "deny"));
    QCOMPARE(received(), (QList<JSONValue>{answer(9, "choice", "approve"), answer(7, "choice", "deny")}));
}

void GatewayServerRequestsTest::aFloodOfApprovalsForgetsTheOldest()
{
    const qsizetype remembered = DashboardGateway::maxRememberedRequests;
    // Runs one past the limit. If the limit were 3, it would send a0 to a3 and a0 would be the one
    // dropped.
    for (qsizetype i = 0; i <= remembered; ++i)
        m_connection->sendApproval(JSONValue(QStringLiteral("a%1").arg(i)), json(R"({"tool":"ls"})"));
    // The limit affects answering only: the event of each request still reaches the stream.
    QCOMPARE(eventsUpToMarker().size(), remembered + 1);

    const auto forgotten = errorOf<VoderiError>(m_gateway->answerApproval("a0", "approve"));
    QVERIFY(forgotten && forgotten->is(VoderiError::Kind::invalidResponse));
    // This is now the oldest approval kept and the next one the newest, so both ends of the
    // remembered range are tried.
    runTask(m_gateway->answerApproval("a1", "deny"));
    runTask(m_gateway->answerApproval(QStringLiteral("a%1").arg(remembered), "approve"));
    QCOMPARE(received(),
        (QList<JSONValue>{
            answer("a1", "choice", "deny"), answer(QStringLiteral("a%1").arg(remembered), "choice", "approve")}));
}

void GatewayServerRequestsTest::secretRequestsBecomeEvents()
{
    m_gateway->setRuntime("RT");
    m_connection->sendSecret("s1", secretParams);
    // The session id is repeated at the top level of the event, and the JSON-RPC id joins the
    // payload as request_id.
    const JSONValue expected = json(R"({"type":"secret.request","session_id":"RT","payload":
        {"request_id":"s1","session_id":"RT","env_var":"API_KEY","prompt":"Your key?"}})");
    QCOMPARE(eventsUpToMarker(), QList<JSONValue>{expected});

    // The caller rebuilds the request from its id and params. These must match what the gateway
    // holds: aRepeatedSecretRequestIsAnsweredOnce() shows that a changed prompt under the same id
    // is not accepted.
    const auto request = SecureInputRequest::fromRequest("s1", secretParams);
    runTask(m_gateway->answerSecureInput(request, "sk-123"));
    QCOMPARE(received(), QList<JSONValue>{answer("s1", "value", "sk-123")});
    const auto again = errorOf<VoderiError>(m_gateway->answerSecureInput(request, "sk-123"));
    QVERIFY(again);
    QCOMPARE(again->kind(), VoderiError::Kind::secureInputUnavailable);

    // A settled request that comes again is ignored: no event and no answer.
    m_connection->sendSecret("s1", secretParams);
    QVERIFY(eventsUpToMarker().isEmpty());
    // This is still the one answer from above, as received() covers the whole test.
    QCOMPARE(received().size(), 1);
}

void GatewayServerRequestsTest::unacceptableSecretRequestsAreRefused_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("params");
    const QByteArray valid = secretParams.toJson();
    // Unlike an approval's id, the id of a secret request must be text and not empty, so this row
    // and the next are refused although their params are valid.
    QTest::newRow("numeric id") << "RT" << QByteArray("4") << valid;
    QTest::newRow("empty id") << "RT" << QByteArray(R"("")") << valid;
    QTest::newRow("no variable") << "RT" << QByteArray(R"("s")") << QByteArray(R"({"session_id":"RT","prompt":""})");
    // Here the gateway has no runtime session, and an empty session_id must not pass as a match
    // for that.
    QTest::newRow("empty session") << "" << QByteArray(R"("s")")
                                   << QByteArray(R"({"session_id":"","env_var":"K","prompt":""})");
    QTest::newRow("params not an object") << "RT" << QByteArray(R"("s")") << QByteArray(R"(["RT"])");
    // The params are valid in this row and the next; only the gateway's own session, absent or
    // different, makes them unacceptable.
    QTest::newRow("no runtime session") << "" << QByteArray(R"("s")") << valid;
    QTest::newRow("another runtime session") << "RT2" << QByteArray(R"("s")") << valid;
}

void GatewayServerRequestsTest::unacceptableSecretRequestsAreRefused()
{
    QFETCH(QString, runtime);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, params);
    // An empty column leaves the gateway without a session instead of setting an empty one.
    if (!runtime.isEmpty())
        m_gateway->setRuntime(runtime);
    const JSONValue requestID = json(id);
    m_connection->sendSecret(requestID, json(params));
    QVERIFY(eventsUpToMarker().isEmpty());
    // The code is the JSON-RPC one for invalid params. The id comes back just as it was sent, even
    // where the id itself was the reason for the refusal.
    QCOMPARE(received(), QList<JSONValue>{refusal(requestID, -32602, secureInputRefusal)});
}

void GatewayServerRequestsTest::aRepeatedSecretRequestIsAnsweredOnce()
{
    m_gateway->setRuntime("RT");
    m_connection->sendSecret("s1", secretParams);
    // An exact repeat is swallowed without event or reply, while the same id with another prompt
    // is refused. The three sends therefore give one event and one refusal.
    m_connection->sendSecret("s1", secretParams);
    JSONObject changed = secretParams.object();
    changed.insert("prompt", "Another key?");
    m_connection->sendSecret("s1", changed);
    QCOMPARE(eventsUpToMarker().size(), 1);
    QCOMPARE(received(), QList<JSONValue>{refusal("s1", -32602, secureInputRefusal)});

    // The first request still waits for its answer; the changed one was never taken.
    const auto refusedOne
        = errorOf<VoderiError>(m_gateway->answerSecureInput(SecureInputRequest::fromRequest("s1", changed), "x"));
    QVERIFY(refusedOne);
    QCOMPARE(refusedOne->kind(), VoderiError::Kind::secureInputUnavailable);
    runTask(m_gateway->answerSecureInput(SecureInputRequest::fromRequest("s1", secretParams), "v"));
    // Index 0 still holds the refusal of the changed request.
    QCOMPARE(received()[1], answer("s1", "value", "v"));
}

void GatewayServerRequestsTest::aCancelEventSettlesItsSecretRequest()
{
    m_gateway->setRuntime("RT");
    m_connection->sendSecret("s1", secretParams);
    const JSONValue otherSession = json(R"({"type":"request.cancel","session_id":"RT2","payload":{"id":"s1"}})");
    const JSONValue sameSession = json(R"({"type":"request.cancel","session_id":"RT","payload":{"id":"s1"}})");
    m_connection->sendEvent(otherSession);
    m_connection->sendEvent(sameSession);
    const QList<JSONValue> events = eventsUpToMarker();
    QCOMPARE(events.size(), 3);
    // Cancel events are passed on to the stream too, whichever session they name. The event
    // skipped here is the secret request itself.
    QCOMPARE(events.mid(1), (QList<JSONValue>{otherSession, sameSession}));

    const auto error
        = errorOf<VoderiError>(m_gateway->answerSecureInput(SecureInputRequest::fromRequest("s1", secretParams), "v"));
    QVERIFY(error);
    QCOMPARE(error->kind(), VoderiError::Kind::secureInputUnavailable);
    // Gives a reply that was wrongly started the chance to go out before the check that none did.
    drainEvents();
    QVERIFY(received().isEmpty());
}

void GatewayServerRequestsTest::unsupportedServerRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("text id") << QByteArray(R"("x1")");
    QTest::newRow("numeric id") << QByteArray("5");
    // PENDING is not JSON. The test replaces it with the id of its own waiting request, which is
    // known only at run time.
    QTest::newRow("id equal to a pending request's") << QByteArray("PENDING");
}

void GatewayServerRequestsTest::unsupportedServerRequestsAreRefused()
{
    QFETCH(QByteArray, id);
    // A method that gets no reply keeps one of the client's own requests open during the test.
    m_loopback->sim().setMethod(
        "test.hold", [](const SimRequest &, SimGatewayConnection &) { return SimReply::silence(); });
    StartedTask<JSONValue> pending(m_gateway->request("test.hold"));
    QVERIFY(spinUntil([&] { return !m_connection->messages().isEmpty(); }));
    const JSONValue requestID = id == "PENDING" ? m_connection->messages()[0][u"id"] : json(id);

    m_connection->sendRequest(requestID, "tools.run", JSONObject{{"name", "x"}});
    QVERIFY(eventsUpToMarker().isEmpty());
    // The message skipped is the test.hold request. The code is the JSON-RPC one for a method that
    // does not exist.
    QCOMPARE(
        received().mid(1), QList<JSONValue>{refusal(requestID, -32601, "This client does not support tools.run yet.")});
    // Ids of the two directions are independent: a server request with the same id must not be
    // taken for the reply to the waiting call.
    QVERIFY(!pending.isDone());
}

void GatewayServerRequestsTest::resumeIsSingleFlight()
{
    m_loopback->sim().setMethod(
        "session.resume", [](const SimRequest &, SimGatewayConnection &) { return SimReply::silence(); });
    StartedTask<QString> first(m_gateway->resumeRuntime("S1", "P", false));
    // Names another session, profile and mode, yet joins the resume already under way and receives
    // its result.
    StartedTask<QString> second(m_gateway->resumeRuntime("S2", "Q", true));
    QVERIFY(spinUntil([&] { return !m_connection->messages().isEmpty(); }));
    // If the second call were to send a request of its own, it would do so here, before the count.
    drainEvents();
    QCOMPARE(received().size(), 1);

    // The handler stays silent, so the test replies by hand, once both calls are known to be
    // waiting.
    m_connection->sendResult(m_connection->messages()[0][u"id"], JSONObject{{"session_id", "RT-1"}});
    QCOMPARE(first.result(), QStringLiteral("RT-1"));
    QCOMPARE(second.result(), QStringLiteral("RT-1"));
    QCOMPARE(m_gateway->runtimeID(), std::optional<QString>("RT-1"));
    // Once a runtime id is stored the arguments no longer matter: S3 gets RT-1 without asking the
    // server.
    QCOMPARE(runTask(m_gateway->resumeRuntime("S3", "P", false)), QStringLiteral("RT-1"));
    // Answering from the stored id leaves it stored.
    QCOMPARE(runTask(m_gateway->resumeRuntime("S3", "P", false)), QStringLiteral("RT-1"));
    QCOMPARE(m_gateway->runtimeID(), std::optional<QString>("RT-1"));
    QCOMPARE(received().size(), 1);
}

void GatewayServerRequestsTest::resumeParams_data()
{
    QTest::addColumn<bool>("lazy");
    QTest::addColumn<QByteArray>("params");
    QTest::newRow("eager") << false << QByteArray(R"({"session_id":"S1","profile":"P"})");
    // The eager form leaves the three extra members out altogether instead of sending them with
    // other values.
    QTest::newRow("lazy") << true << QByteArray(R"({"session_id":"S1","profile":"P","lazy":true,"omit_messages":true,
                                            "inline_images":false})");
}

void GatewayServerRequestsTest::resumeParams()
{
    QFETCH(bool, lazy);
    QFETCH(QByteArray, params);
    QCOMPARE(runTask(m_gateway->resumeRuntime("S1", "P", lazy)), QStringLiteral("runtime-S1"));
    const QList<JSONValue> requests = m_connection->requests("session.resume");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0][u"params"], json(params));
}

void GatewayServerRequestsTest::resumeFailures()
{
    // A success without session_id is no usable result, so the call fails and no runtime id is
    // stored.
    SimReply reply = SimReply::success(JSONObject{{"runtime", "RT"}});
    // The reply is captured by reference, so assigning to it below changes what the server says
    // next.
    m_loopback->sim().setMethod(
        "session.resume", [&reply](const SimRequest &, SimGatewayConnection &) { return reply; });
    const auto invalid = errorOf<VoderiError>(m_gateway->resumeRuntime("S1", "P", false));
    QVERIFY(invalid);
    QCOMPARE(invalid->kind(), VoderiError::Kind::invalidResponse);
    QCOMPARE(m_gateway->runtimeID(), std::nullopt);

    reply = SimReply::failure(4004, "no such session");
    const auto refused = errorOf<VoderiError>(m_gateway->resumeRuntime("S1", "P", false));
    QVERIFY(refused);
    QVERIFY(refused->isServer(4004));
    // A failed resume is not remembered, so the second call went to the server again.
    QCOMPARE(m_connection->requests("session.resume").size(), 2);

    m_gateway->close();
    const auto closed = errorOf<VoderiError>(m_gateway->resumeRuntime("S1", "P", false));
    QVERIFY(closed);
    QCOMPARE(closed->kind(), VoderiError::Kind::disconnected);
}

void GatewayServerRequestsTest::imageAttachmentCapability_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("explicitImages");
    // An empty result stands for a server without "runtime.describe".
    QTest::newRow("durable admission") << QByteArray(R"({"capabilities":["x","durable-admission-v1"]})") << true;
    // Only a text element of the list itself that matches in full counts. A number, a shorter name
    // and the right name inside a nested list do not.
    QTest::newRow("other capabilities") << QByteArray(
        R"({"capabilities":[1,"durable-admission",["durable-admission-v1"]]})")
                                        << false;
    QTest::newRow("no capabilities") << QByteArray("{}") << false;
    QTest::newRow("capabilities not a list") << QByteArray(R"({"capabilities":"durable-admission-v1"})") << false;
    QTest::newRow("result not an object") << QByteArray(R"(["durable-admission-v1"])") << false;
    QTest::newRow("method not found") << QByteArray() << false;
}

void GatewayServerRequestsTest::imageAttachmentCapability()
{
    QFETCH(QByteArray, result);
    QFETCH(bool, explicitImages);
    if (result.isEmpty())
        m_loopback->sim().removeMethod("runtime.describe");
    else
        m_loopback->sim().setMethod("runtime.describe", [result](const SimRequest &, SimGatewayConnection &) {
            return SimReply::success(JSONValue::parse(result));
        });
    QCOMPARE(runTask(m_gateway->usesExplicitImageAttachments()), explicitImages);
    // The second call is answered from memory, also when the first answer was no or the method is
    // missing, so one request is sent in all.
    QCOMPARE(runTask(m_gateway->usesExplicitImageAttachments()), explicitImages);
    QCOMPARE(m_connection->requests("runtime.describe").size(), 1);
}

void GatewayServerRequestsTest::imageAttachmentCheckAsksAgainAfterATimeOut()
{
    m_loopback->sim().setCapabilities({"durable-admission-v1"});
    m_loopback->sim().setMethod(
        "runtime.describe", [](const SimRequest &, SimGatewayConnection &) { return SimReply::silence(); });
    StartedTask<bool> first(m_gateway->usesExplicitImageAttachments());
    // The request must be out before the clock moves, or its time limit could start after the jump
    // and not run out.
    QVERIFY(spinUntil([&] { return !m_connection->messages().isEmpty(); }));
    m_clock->advance(60s);
    QVERIFY_THROWS_EXCEPTION(NetworkError, first.result());

    m_loopback->sim().setMethod("runtime.describe", [](const SimRequest &, SimGatewayConnection &) {
        return SimReply::success(JSONObject{{"capabilities", JSONArray{"durable-admission-v1"}}});
    });
    // A time-out tells nothing about the server's capabilities, so unlike a missing method it is
    // not remembered as a no.
    QVERIFY(runTask(m_gateway->usesExplicitImageAttachments()));
    QCOMPARE(m_connection->requests("runtime.describe").size(), 2);
}

// Provides a QCoreApplication, whose event loop the sockets need, without any GUI. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(GatewayServerRequestsTest)
#include "tst_gatewayserverrequests.moc"
