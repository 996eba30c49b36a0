/*
 * Checks how the gateway client matches replies to requests, hands out events, and ends what is
 * waiting when a request times out, is cancelled or loses its connection. Each test opens a real
 * client over loopback and plays the server's side by hand through the simulator's end of that
 * connection. Most start with a held request, one the simulator receives but leaves unanswered,
 * and then send a reply, break the connection or advance the test clock. How things end depends on
 * the cause: a pending request gets the specific error, while event streams and later requests
 * report disconnected.
 */
#include "LoopbackGateway.h"
#include "RunTask.h"
#include "SecretLog.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "errors/CancelledError.h"
#include "errors/JsonError.h"
#include "errors/NetworkError.h"
#include "errors/WebSocketError.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace std::chrono_literals;

// The gateway's JSON-RPC connection against the simulated gateway over loopback.
class DashboardGatewayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void linesOfOneMessageAreHandledInOrder_data();
    void linesOfOneMessageAreHandledInOrder();
    void aLineThatIsNotJsonFailsTheConnection_data();
    void aLineThatIsNotJsonFailsTheConnection();
    void aReplyResumesExactlyItsRequest();
    void replyShapes_data();
    void replyShapes();
    void aRequestWithoutReplyTimesOut_data();
    void aRequestWithoutReplyTimesOut();
    void cancellingAPendingRequestSendsNothingMore();
    void anAlreadyCancelledRequestIsNotSent_data();
    void anAlreadyCancelledRequestIsNotSent();
    void closeEndsEverythingWaiting();
    void closingWhenUnusedWaitsForTheLastKeeper();
    void unusedGatewayClosesAtOnce();
    void aLostConnectionFailsEverythingWaiting_data();
    void aLostConnectionFailsEverythingWaiting();
    void aGatewayNobodyHoldsGoesAway();
    void aRefusedHandshakeFailsTheFirstRequest();

private:
    // Sends a request whose reply the simulator holds back, and waits until it has arrived.
    StartedTask<JSONValue> heldRequest(CancellationToken token = {});
    // Needs at least one held request to have arrived, since it reads the last entry of the list.
    QString lastHeldID() const;

    std::unique_ptr<LoopbackGateway> m_loopback;
    std::shared_ptr<TestClock> m_clock;
    std::shared_ptr<DashboardGateway> m_gateway;
    // The simulator's end of the connection, a borrowed pointer that init sets anew for each test.
    SimGatewayConnection *m_connection = nullptr;
};

namespace {

// The queue is taken by value so that the coroutine frame keeps its own handle; a reference could
// dangle once the caller's temporary is gone, as with the stream passed directly in
// closeEndsEverythingWaiting.
QCoro::Task<std::optional<JSONValue>> nextEvent(AsyncQueue<JSONValue> events)
{
    co_return co_await events.next();
}

// This is the value a stream delivers for an event: the params alone, without the JSON-RPC
// wrapping that eventLine adds.
JSONValue typedEvent(const char *type)
{
    return JSONObject{{"type", type}};
}

QByteArray eventLine(const char *type)
{
    return JSONValue(JSONObject{{"jsonrpc", "2.0"}, {"method", "event"}, {"params", typedEvent(type)}}).toJson();
}

} // namespace

// Starts before the first init, so the log covers all tests; cleanupTestCase looks for leaks once
// they have finished.
void DashboardGatewayTest::initTestCase()
{
    SecretLog::start();
}

void DashboardGatewayTest::cleanupTestCase()
{
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void DashboardGatewayTest::init()
{
    m_loopback = std::make_unique<LoopbackGateway>();
    // Silence leaves the request unanswered, so a test decides itself when a reply comes, and
    // which one.
    m_loopback->sim().setMethod(
        "test.hold", [](const SimRequest &, SimGatewayConnection &) { return SimReply::silence(); });
    m_clock = std::make_shared<TestClock>();
    auto opened = m_loopback->openGateway(m_clock);
    m_gateway = opened.gateway;
    m_connection = opened.connection;
    QVERIFY(m_connection);
}

void DashboardGatewayTest::cleanup()
{
    // aGatewayNobodyHoldsGoesAway has already released the gateway by the time it gets here, hence
    // the check.
    if (m_gateway)
        m_gateway->close();
    // The last reference goes before the events are drained and the loopback is destroyed, so the
    // client's remaining work runs while its peer still exists.
    m_gateway.reset();
    drainEvents();
    m_loopback.reset();
}

StartedTask<JSONValue> DashboardGatewayTest::heldRequest(CancellationToken token)
{
    // Counted before sending, so the wait below is for this request even if earlier ones are
    // already held.
    const qsizetype held = m_connection->requests("test.hold").size();
    StartedTask<JSONValue> task(m_gateway->request("test.hold", {}, std::move(token)));
    // QVERIFY would return without a value, which a function returning a task cannot do, so the
    // failure is recorded directly.
    if (!spinUntil([&] { return m_connection->requests("test.hold").size() > held; }))
        QTest::qFail("the request did not arrive", __FILE__, __LINE__);
    return task;
}

QString DashboardGatewayTest::lastHeldID() const
{
    return m_connection->requests("test.hold").constLast()[u"id"].string().value_or(QString());
}

// One message may carry several lines, as text or binary, with or without carriage returns. Empty
// lines between them must be skipped without harm.
void DashboardGatewayTest::linesOfOneMessageAreHandledInOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("binary");
    // REPLY stands for the reply to a pending request.
    const QList<QByteArray> lines{eventLine("first"), "", "REPLY", eventLine("second"), "", eventLine("third")};
    QTest::newRow("text") << lines << false;
    QTest::newRow("binary") << lines << true;
    QList<QByteArray> crlf;
    // Empty lines stay empty here, so carriage returns are tried only at the end of lines with
    // content.
    for (const QByteArray &line : lines)
        crlf.append(line.isEmpty() ? line : line + '\r');
    QTest::newRow("carriage returns") << crlf << false;
}

void DashboardGatewayTest::linesOfOneMessageAreHandledInOrder()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, binary);
    // Taken before anything is sent, so the stream sees the events from the first one on.
    const auto events = m_gateway->eventStream();
    auto request = heldRequest();
    const QByteArray reply
        = JSONValue(JSONObject{{"jsonrpc", "2.0"}, {"id", lastHeldID()}, {"result", "done"}}).toJson();
    // The id is known only after the request has been sent, so the reply is put in place of the
    // marker here and not in the table.
    for (QByteArray &line : lines)
        line.replace("REPLY", reply);
    m_connection->sendLines(lines, binary);

    QCOMPARE(request.result(), JSONValue("done"));
    for (const char *type : {"first", "second", "third"})
        QCOMPARE(runTask(nextEvent(events)), std::optional<JSONValue>(typedEvent(type)));
    // Nothing is left over: neither the reply nor the empty lines reached the stream as events.
    QCOMPARE(events.bufferedCount(), 0);
    QVERIFY(m_gateway->isOpen());
}

// Each row starts with a valid event and then has a line that cannot be parsed. Spaces and a tab
// are not an empty line, so they fail as well.
void DashboardGatewayTest::aLineThatIsNotJsonFailsTheConnection_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");
    const QByteArray split = eventLine("second");
    QTest::newRow("not json") << QList<QByteArray>{eventLine("first") + "\nnot json\n" + eventLine("second")};
    QTest::newRow("white space") << QList<QByteArray>{eventLine("first") + "\n \t \n" + eventLine("second")};
    // The second event is cut after 20 bytes. A message is not joined with the next, so the first
    // part already fails as incomplete JSON.
    QTest::newRow("split over two messages")
        << QList<QByteArray>{eventLine("first") + '\n' + split.left(20), split.mid(20)};
}

void DashboardGatewayTest::aLineThatIsNotJsonFailsTheConnection()
{
    QFETCH(QList<QByteArray>, messages);
    const auto events = m_gateway->eventStream();
    auto request = heldRequest();
    for (const QByteArray &message : messages)
        m_connection->sendText(QString::fromUtf8(message));

    // The pending request gets the parse error itself, while the stream and later requests only
    // learn that the connection is gone.
    QVERIFY_THROWS_EXCEPTION(JsonError, request.result());
    QVERIFY(!m_gateway->isOpen());
    // The event ahead of the bad line is still delivered. The next read then ends the stream, so
    // the valid line after it was dropped.
    QCOMPARE(runTask(nextEvent(events)), std::optional<JSONValue>(typedEvent("first")));
    const auto ended = errorOf<VoderiError>(nextEvent(events));
    QVERIFY(ended);
    QCOMPARE(ended->kind(), VoderiError::Kind::disconnected);
    const auto later = errorOf<VoderiError>(m_gateway->request("client.capabilities"));
    QVERIFY(later);
    QCOMPARE(later->kind(), VoderiError::Kind::disconnected);
}

void DashboardGatewayTest::aReplyResumesExactlyItsRequest()
{
    auto first = heldRequest();
    const QString firstID = lastHeldID();
    auto second = heldRequest();
    const QString secondID = lastHeldID();
    QVERIFY(firstID != secondID);
    // One sleep per pending request: each has its own time-out.
    QCOMPARE(m_clock->pendingSleepCount(), 2);

    // Answers the later request first, then repeats its id and uses an unknown one. Both extra
    // replies must be ignored, neither waking the first request nor closing the connection.
    m_connection->sendResult(secondID, "second");
    m_connection->sendResult(secondID, "again");
    m_connection->sendResult("unknown", "stray");
    QCOMPARE(second.result(), JSONValue("second"));
    QVERIFY(!first.isDone());
    m_connection->sendResult(firstID, "first");
    QCOMPARE(first.result(), JSONValue("first"));
    // Gives the answered requests a chance to take their time-outs off the clock before it is
    // checked.
    drainEvents();
    QCOMPARE(m_clock->pendingSleepCount(), 0);
    QVERIFY(m_gateway->isOpen());
}

void DashboardGatewayTest::replyShapes_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    // A row with a result expects success; the others expect a server error.
    QTest::newRow("result") << QByteArray(R"({"result":{"x":[1]}})") << QByteArray(R"({"x":[1]})") << 0ll << "";
    // A reply with neither result nor error is a success with the value null.
    QTest::newRow("no result") << QByteArray("{}") << QByteArray("null") << 0ll << "";
    // A null error counts as no error; in the rows below, any other value makes the reply a
    // failure, even false, an empty object or one sent beside a result.
    QTest::newRow("null error") << QByteArray(R"({"error":null,"result":3})") << QByteArray("3") << 0ll << "";
    // Code 500 and this message are the defaults when the error does not supply usable ones.
    QTest::newRow("error text") << QByteArray(R"({"error":"boom","result":1})") << QByteArray() << 500ll
                                << "Gateway request failed";
    QTest::newRow("error false") << QByteArray(R"({"error":false})") << QByteArray() << 500ll
                                 << "Gateway request failed";
    QTest::newRow("empty error") << QByteArray(R"({"error":{}})") << QByteArray() << 500ll << "Gateway request failed";
    // Fractions are cut off toward zero: 4001.7 gives 4001, and -32601.9 gives -32601 where
    // rounding down would give -32602.
    QTest::newRow("fractional code") << QByteArray(R"({"error":{"code":4001.7,"message":"nope"}})") << QByteArray()
                                     << 4001ll << "nope";
    QTest::newRow("negative fraction") << QByteArray(R"({"error":{"code":-32601.9,"message":"m"}})") << QByteArray()
                                       << -32601ll << "m";
    // Too large for a 64-bit integer, so the code falls back to 500 while the message is still
    // used.
    QTest::newRow("code beyond 64 bits") << QByteArray(R"({"error":{"code":1e300,"message":"big"}})") << QByteArray()
                                         << 500ll << "big";
    // Code and message are each checked for type: the text "4001" is not converted and the number
    // 7 is not a message, so both defaults apply.
    QTest::newRow("code as text") << QByteArray(R"({"error":{"code":"4001","message":7}})") << QByteArray() << 500ll
                                  << "Gateway request failed";
}

void DashboardGatewayTest::replyShapes()
{
    QFETCH(QByteArray, members);
    QFETCH(QByteArray, result);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    // Builds the reply from the row's members plus the real request id and sends it itself;
    // returning silence keeps the simulator from adding an answer of its own.
    m_loopback->sim().setMethod("test.reply", [members](const SimRequest &request, SimGatewayConnection &connection) {
        JSONObject reply = JSONValue::parse(members).object();
        reply.insert("jsonrpc", "2.0");
        reply.insert("id", request.id);
        connection.sendJson(reply);
        return SimReply::silence();
    });
    if (!result.isEmpty()) {
        QCOMPARE(runTask(m_gateway->request("test.reply")), JSONValue::parse(result));
        return;
    }
    const auto error = errorOf<VoderiError>(m_gateway->request("test.reply"));
    QVERIFY(error);
    QCOMPARE(error->kind(), VoderiError::Kind::server);
    QCOMPARE(error->code(), code);
    QCOMPARE(error->serverMessage(), message);
}

// None of these replies carries the request's id as text, so none of them may complete it, not
// even the one with an error.
void DashboardGatewayTest::aRequestWithoutReplyTimesOut_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no reply") << QByteArray();
    QTest::newRow("numeric id") << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":1})");
    QTest::newRow("no id") << QByteArray(R"({"jsonrpc":"2.0","result":1})");
    QTest::newRow("null id with error") << QByteArray(R"({"jsonrpc":"2.0","id":null,"error":{"code":1}})");
}

void DashboardGatewayTest::aRequestWithoutReplyTimesOut()
{
    QFETCH(QByteArray, reply);
    auto request = heldRequest();
    if (!reply.isEmpty())
        m_connection->sendText(QString::fromUtf8(reply));
    // Lets the request start its sleep and the stray reply come in before the clock moves.
    drainEvents();
    // The limit is 60 seconds: after 59 the request must still be waiting, and one more second
    // ends it.
    m_clock->advance(59s);
    drainEvents();
    QVERIFY(!request.isDone());
    m_clock->advance(1s);
    try {
        request.result();
        QFAIL("no time-out");
    } catch (const NetworkError &error) {
        QCOMPARE(error.code(), NetworkError::Code::timedOut);
    }
    // The late reply finds nothing waiting; the connection goes on.
    m_connection->sendResult(lastHeldID(), "late");
    // Sent after the late reply on the same connection, so its success shows that the late reply
    // did no harm.
    QCOMPARE(runTask(m_gateway->request("client.capabilities")), JSONValue(JSONObject()));
    QVERIFY(m_gateway->isOpen());
}

void DashboardGatewayTest::cancellingAPendingRequestSendsNothingMore()
{
    CancellationSource cancel;
    auto request = heldRequest(cancel.token());
    cancel.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, request.result());
    drainEvents();
    // Cancelling also removes the time-out of the request.
    QCOMPARE(m_clock->pendingSleepCount(), 0);

    m_connection->sendResult(lastHeldID(), "late");
    QCOMPARE(runTask(m_gateway->request("client.capabilities")), JSONValue(JSONObject()));
    // The second request marks the end: anything the cancellation had sent would have arrived
    // before it, so exactly two messages prove that it sent nothing.
    const QList<JSONValue> received = m_connection->messages();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[0][u"method"], JSONValue("test.hold"));
    QCOMPARE(received[1][u"method"], JSONValue("client.capabilities"));
    QVERIFY(m_gateway->isOpen());
}

void DashboardGatewayTest::anAlreadyCancelledRequestIsNotSent_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("open") << false;
    QTest::newRow("closed") << true;
}

// Cancellation is checked first: even on a closed gateway the error is CancelledError and not the
// disconnected error that other requests get there.
void DashboardGatewayTest::anAlreadyCancelledRequestIsNotSent()
{
    QFETCH(bool, closed);
    if (closed)
        m_gateway->close();
    CancellationSource cancel;
    cancel.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(m_gateway->request("client.capabilities", {}, cancel.token())));
    QCOMPARE(m_clock->pendingSleepCount(), 0);
    if (!closed) {
        // A request that does go out; being the first message received, it shows that the
        // cancelled one never left.
        runTask(m_gateway->request("runtime.describe"));
        QCOMPARE(m_connection->messages().size(), 1);
        QCOMPARE(m_connection->messages()[0][u"method"], JSONValue("runtime.describe"));
    }
}

// A close from this side ends a pending request as cancelled, whereas a connection lost from the
// other side ends it with a WebSocketError.
void DashboardGatewayTest::closeEndsEverythingWaiting()
{
    const auto events = m_gateway->eventStream();
    auto request = heldRequest();
    m_gateway->close();
    QVERIFY(!m_gateway->isOpen());
    QVERIFY_THROWS_EXCEPTION(CancelledError, request.result());
    const auto ended = errorOf<VoderiError>(nextEvent(events));
    QVERIFY(ended);
    QCOMPARE(ended->kind(), VoderiError::Kind::disconnected);
    // The gateway counts as closed at once, but the closing handshake takes a moment to reach the
    // simulator.
    QVERIFY(spinUntil([&] { return m_connection->closeCode().has_value(); }));
    QCOMPARE(*m_connection->closeCode(), QWebSocketProtocol::CloseCodeNormal);

    const auto later = errorOf<VoderiError>(m_gateway->request("client.capabilities"));
    QVERIFY(later);
    QCOMPARE(later->kind(), VoderiError::Kind::disconnected);
    // A stream taken after the close does not wait forever but ends in the same way as one that
    // was open.
    const auto stream = errorOf<VoderiError>(nextEvent(m_gateway->eventStream()));
    QVERIFY(stream);
    QCOMPARE(stream->kind(), VoderiError::Kind::disconnected);
    m_gateway->close();
    // Just the held request: the one made after closing was not sent.
    QCOMPARE(m_connection->messages().size(), 1);
}

// keepOpen hands out keepers, and closeWhenUnused puts the close off until the last of them is
// released.
void DashboardGatewayTest::closingWhenUnusedWaitsForTheLastKeeper()
{
    auto first = m_gateway->keepOpen();
    auto second = m_gateway->keepOpen();
    auto request = heldRequest();
    m_gateway->closeWhenUnused();
    QVERIFY(m_gateway->isOpen());

    // The kept request gets its answer.
    m_connection->sendResult(lastHeldID(), JSONValue("done"));
    QCOMPARE(request.result(), JSONValue("done"));
    // One of two keepers is gone, so the gateway has to stay open; releasing the second closes it
    // without a further call.
    first.reset();
    QVERIFY(m_gateway->isOpen());
    second.reset();
    QVERIFY(!m_gateway->isOpen());
    QVERIFY(spinUntil([&] { return m_connection->closeCode().has_value(); }));

    // Closing again, or keeping and releasing a closed gateway, changes nothing.
    m_gateway->close();
    m_gateway->keepOpen().reset();
    QVERIFY(!m_gateway->isOpen());
    QCOMPARE(m_connection->messages().size(), 1);
}

// A pending request does not count as a keeper: without one, closeWhenUnused closes immediately
// and the request is cancelled.
void DashboardGatewayTest::unusedGatewayClosesAtOnce()
{
    // Releasing the last keeper closes nothing as long as closeWhenUnused has not been called.
    m_gateway->keepOpen().reset();
    QVERIFY(m_gateway->isOpen());
    auto request = heldRequest();
    m_gateway->closeWhenUnused();
    QVERIFY(!m_gateway->isOpen());
    QVERIFY_THROWS_EXCEPTION(CancelledError, request.result());
}

void DashboardGatewayTest::aLostConnectionFailsEverythingWaiting_data()
{
    QTest::addColumn<bool>("drop");
    QTest::newRow("closed by the server") << false;
    QTest::newRow("dropped") << true;
}

// A proper close by the server and a sudden drop must look the same to callers.
void DashboardGatewayTest::aLostConnectionFailsEverythingWaiting()
{
    QFETCH(bool, drop);
    const auto events = m_gateway->eventStream();
    auto request = heldRequest();
    if (drop)
        m_connection->drop();
    else
        m_connection->close(QWebSocketProtocol::CloseCodeGoingAway);

    QVERIFY_THROWS_EXCEPTION(WebSocketError, request.result());
    QVERIFY(!m_gateway->isOpen());
    const auto ended = errorOf<VoderiError>(nextEvent(events));
    QVERIFY(ended);
    QCOMPARE(ended->kind(), VoderiError::Kind::disconnected);
}

void DashboardGatewayTest::aGatewayNobodyHoldsGoesAway()
{
    const auto events = m_gateway->eventStream();
    CancellationSource cancel;
    auto request = heldRequest(cancel.token());
    cancel.cancel();
    // The request is finished first, so the check below is about a gateway with nothing in
    // progress.
    QVERIFY_THROWS_EXCEPTION(CancelledError, request.result());

    const std::weak_ptr<DashboardGateway> weak = m_gateway;
    m_gateway.reset();
    // The test held the only lasting reference: neither the open stream nor the reader keeps the
    // gateway alive.
    QVERIFY(weak.expired());
    // The reader goes on without it, dropping what arrives, and ends with the connection.
    m_connection->sendEvent(typedEvent("unheard"));
    // On a living gateway this line would fail the connection and end the stream; here it is
    // dropped, and the stream stays empty but not ended.
    m_connection->sendText("not json");
    drainEvents();
    QCOMPARE(events.bufferedCount(), 0);
    QVERIFY(!events.isEnded());
    m_connection->close();
    QVERIFY(spinUntil([&] { return !m_connection->isOpen(); }));
}

// A failed handshake shows up as the WebSocketError of the first request, not as an exception from
// create or start, and it ends the event stream too.
void DashboardGatewayTest::aRefusedHandshakeFailsTheFirstRequest()
{
    const auto refused = DashboardGateway::create(m_loopback->channel("spent"), m_clock);
    refused->start();
    const auto events = refused->eventStream();
    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(refused->request("client.capabilities")));
    QVERIFY(!refused->isOpen());
    const auto ended = errorOf<VoderiError>(nextEvent(events));
    QVERIFY(ended);
    QCOMPARE(ended->kind(), VoderiError::Kind::disconnected);
    // The one connection is the one init opened; the refused attempt did not add another.
    QCOMPARE(m_loopback->sim().connections().size(), 1);
    // cleanup only closes m_gateway, so this second gateway is closed here.
    refused->close();
}

QTEST_GUILESS_MAIN(DashboardGatewayTest)
#include "tst_dashboardgateway.moc"
