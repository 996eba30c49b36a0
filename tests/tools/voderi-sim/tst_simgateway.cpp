/*
 * Tests the gateway simulator from the client's side, over loopback sockets. The upgrade rules are
 * checked with a hand-written HTTP request, because those rows need protocol headers that are
 * malformed or missing; the other tests use a real channel, opened with a ticket the gateway
 * issued. A channel's start() does not wait for the upgrade, so tests that look at the gateway's
 * connections directly afterwards spin until one has appeared. Requests and replies then travel as
 * JSON text, and each test compares what the client received with what the gateway recorded or was
 * told to send.
 */
#include "LoopbackGateway.h"
#include "RunTask.h"
#include "errors/WebSocketError.h"

#include <QTcpSocket>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class SimGatewayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upgradeOffers_data();
    void upgradeOffers();
    void aTicketAdmitsOnce();
    void requestsAreAnsweredFromTheRegistry();
    void linesAndFramesReachTheClientAsSent();
};

namespace {

// The status line and headers of the answer to a raw upgrade request.
QByteArray upgradeAnswer(quint16 port, const QByteArray &path, const QByteArray &protocolHeader)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Nothing can be written until the connection stands; an empty answer then fails the caller's
    // status check.
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    QByteArray request = "GET " + path
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    // With no offers the header is left out altogether instead of being sent empty, which is what
    // the "no protocols" row needs.
    if (!protocolHeader.isEmpty())
        request += "Sec-WebSocket-Protocol: " + protocolHeader + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    // The answer may arrive in pieces, so each look appends what has come and searches the whole
    // text for the blank line that ends the headers. What follows that line is cut off below.
    spinUntil([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n");
    });
    return answer.left(answer.indexOf("\r\n\r\n"));
}

// The channel is taken by value, so the coroutine's frame shares ownership of it while it is
// suspended. sendJson() does the same.
QCoro::Task<JSONValue> receiveJson(std::shared_ptr<WebSocketChannel> channel)
{
    const WebSocketMessage message = co_await channel->receive({});
    co_return JSONValue::parse(message.bytes);
}

QCoro::Task<void> sendJson(std::shared_ptr<WebSocketChannel> channel, JSONValue message)
{
    co_await channel->sendText(QString::fromUtf8(message.toJson()), {});
}

// The id may be a number or a string. `params` is present in each request built here, as an empty
// object when the caller gives none.
JSONValue request(const JSONValue &id, const QString &method, const JSONValue &params = JSONObject())
{
    return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

} // namespace

void SimGatewayTest::upgradeOffers_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("protocols");
    QTest::addColumn<QByteArray>("status");
    // "TICKET" stands for a ticket issued for the row.
    QTest::newRow("version and ticket") << QByteArray("/api/ws")
                                        << QByteArray("voderi-gateway-v1, voderi-gateway-ticket.TICKET")
                                        << QByteArray("HTTP/1.1 101");
    // Differs from the row before in three ways that must not matter: the order of the offers, no
    // space after the comma, and a prefix before /api/ws.
    QTest::newRow("ticket first") << QByteArray("/base/api/ws")
                                  << QByteArray("voderi-gateway-ticket.TICKET,voderi-gateway-v1")
                                  << QByteArray("HTTP/1.1 101");
    QTest::newRow("no protocols") << QByteArray("/api/ws") << QByteArray() << QByteArray("HTTP/1.1 401");
    QTest::newRow("no version") << QByteArray("/api/ws") << QByteArray("voderi-gateway-ticket.TICKET")
                                << QByteArray("HTTP/1.1 401");
    QTest::newRow("no ticket") << QByteArray("/api/ws") << QByteArray("voderi-gateway-v1")
                               << QByteArray("HTTP/1.1 401");
    QTest::newRow("unknown ticket") << QByteArray("/api/ws")
                                    << QByteArray("voderi-gateway-v1, voderi-gateway-ticket.other")
                                    << QByteArray("HTTP/1.1 401");
    // The first ticket is valid, yet a second one beside it gets the whole offer refused.
    QTest::newRow("two tickets") << QByteArray("/api/ws")
                                 << QByteArray("voderi-gateway-v1, voderi-gateway-ticket.TICKET, "
                                               "voderi-gateway-ticket.other")
                                 << QByteArray("HTTP/1.1 401");
    // The offer is the accepted one of the first row, so only the path can cause the 404.
    QTest::newRow("other path") << QByteArray("/api/other")
                                << QByteArray("voderi-gateway-v1, voderi-gateway-ticket.TICKET")
                                << QByteArray("HTTP/1.1 404");
}

void SimGatewayTest::upgradeOffers()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, protocols);
    QFETCH(QByteArray, status);
    LoopbackGateway gateway;
    // The search is case-sensitive, so it leaves the "ticket" in the protocol's name alone. Rows
    // without the placeholder keep their text, although a ticket is issued for them too.
    protocols.replace("TICKET", gateway.issueTicket().toLatin1());
    const QByteArray answer = upgradeAnswer(gateway.port(), path, protocols);
    QVERIFY2(answer.startsWith(status), answer.constData());
    const bool accepted = status.endsWith("101");
    // An accepted upgrade must name the version as the chosen protocol, and a refused one must
    // not. For "HTTP/1.1 101" `accepted` is true and one connection is expected below; for 401 and
    // 404 it is false and none is.
    QCOMPARE(answer.contains("\r\nSec-WebSocket-Protocol: voderi-gateway-v1"), accepted);
    QVERIFY(spinUntil([&] { return gateway.sim().connections().size() == (accepted ? 1 : 0); }));
}

void SimGatewayTest::aTicketAdmitsOnce()
{
    LoopbackGateway gateway;
    const QString ticket = gateway.issueTicket();
    const auto first = gateway.channel(ticket);
    first->start();
    // The first channel has to be admitted before the second starts; otherwise the second might
    // use up the ticket first.
    QVERIFY(spinUntil([&] { return gateway.sim().connections().size() == 1; }));
    QCOMPARE(gateway.sim().connections()[0]->subprotocol(), QStringLiteral("voderi-gateway-v1"));

    // Has to exist before the second channel starts, because a spy records only signals emitted
    // after its creation.
    QSignalSpy refused(&gateway.sim(), &SimGateway::upgradeRefused);
    const auto second = gateway.channel(ticket);
    second->start();
    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(second->receive({})));
    // value() gives an empty default when no signal came, so this would compare 0 with 401 and
    // fail instead of reading out of range.
    QCOMPARE(refused.value(0).value(0).toInt(), 401);
    // The first connection is neither dropped nor joined by another.
    QCOMPARE(gateway.sim().connections().size(), 1);
}

void SimGatewayTest::requestsAreAnsweredFromTheRegistry()
{
    LoopbackGateway gateway;
    gateway.sim().setCapabilities({"durable-admission-v1"});
    // The delay lets the replies to later requests overtake this one. The message echoes the
    // request's own "why", which shows that the handler received the params.
    gateway.sim().setMethod("test.slow", [](const SimRequest &request, SimGatewayConnection &) {
        return SimReply::failure(4001, request.params[u"why"].string().value_or("")).after(50ms);
    });
    gateway.sim().setMethod(
        "test.silent", [](const SimRequest &, SimGatewayConnection &) { return SimReply::silence(); });
    const auto channel = gateway.channel(gateway.issueTicket());
    channel->start();

    // Six requests go out and five replies come back. "slow" is sent first but is expected last
    // because of its 50 ms delay, "silent" gets no reply, and the requests 1 to 4 are answered at
    // once and in order.
    runTask(sendJson(channel, request("slow", "test.slow", JSONObject{{"why", "busy"}})));
    runTask(sendJson(channel, request("silent", "test.silent")));
    runTask(sendJson(channel, request(1, "session.resume", JSONObject{{"session_id", "S1"}})));
    runTask(sendJson(channel, request(2, "runtime.describe")));
    runTask(sendJson(channel, request(3, "client.capabilities", JSONObject{{"server_requests", true}})));
    runTask(sendJson(channel, request(4, "session.create")));

    // Reply 2 shows the capabilities set above, and request 4 names a method that is not in the
    // registry, hence the error -32601.
    const QList<QByteArray> expected{
        R"({"id":1,"jsonrpc":"2.0","result":{"session_id":"runtime-S1"}})",
        R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":["durable-admission-v1"]}})",
        R"({"id":3,"jsonrpc":"2.0","result":{}})",
        R"({"error":{"code":-32601,"message":"Method not found"},"id":4,"jsonrpc":"2.0"})",
        R"({"error":{"code":4001,"message":"busy"},"id":"slow","jsonrpc":"2.0"})",
    };
    for (const QByteArray &reply : expected)
        QCOMPARE(runTask(receiveJson(channel)), JSONValue::parse(reply));

    SimGatewayConnection *connection = gateway.sim().connections().value(0);
    QVERIFY(connection);
    // All six were recorded, including the one that was never answered.
    QCOMPARE(connection->messages().size(), 6);
    QCOMPARE(connection->requests("session.resume"),
        QList<JSONValue>{request(1, "session.resume", JSONObject{{"session_id", "S1"}})});
}

void SimGatewayTest::linesAndFramesReachTheClientAsSent()
{
    LoopbackGateway gateway;
    const auto channel = gateway.channel(gateway.issueTicket());
    channel->start();
    // Without this wait the list could still be empty, and [0] would be out of range.
    QVERIFY(spinUntil([&] { return !gateway.sim().connections().isEmpty(); }));
    SimGatewayConnection *connection = gateway.sim().connections()[0];

    // One call makes one message, with its lines joined by newlines. The empty line survives as
    // two newlines in a row, and text that is not JSON passes unchanged. The `true` of the next
    // call makes a binary message.
    connection->sendLines({R"({"a":1})", "", "not json"});
    connection->sendLines({R"({"b":2})", R"({"c":3})"}, true);
    connection->sendEvent(JSONObject{{"type", "x"}});
    // Sent without params, so the expected message has no "params" member at all.
    connection->sendNotification("event");
    connection->sendApproval(7, JSONObject{{"request_id", "R"}});
    connection->sendRequest("q", "tools.run");
    const auto first = runTask(channel->receive({}));
    QCOMPARE(first.bytes, QByteArray("{\"a\":1}\n\nnot json"));
    QVERIFY(!first.binary);
    const auto second = runTask(channel->receive({}));
    QCOMPARE(second.bytes, QByteArray("{\"b\":2}\n{\"c\":3}"));
    QVERIFY(second.binary);
    QCOMPARE(
        runTask(receiveJson(channel)), JSONValue::parse(R"({"jsonrpc":"2.0","method":"event","params":{"type":"x"}})"));
    QCOMPARE(runTask(receiveJson(channel)), JSONValue::parse(R"({"jsonrpc":"2.0","method":"event"})"));
    QCOMPARE(runTask(receiveJson(channel)),
        JSONValue::parse(R"({"jsonrpc":"2.0","id":7,"method":"approval","params":{"request_id":"R"}})"));
    QCOMPARE(runTask(receiveJson(channel)), JSONValue::parse(R"({"jsonrpc":"2.0","id":"q","method":"tools.run"})"));

    // All messages have been received by now, so the next receive() can only meet the close, which
    // it reports as an exception.
    connection->close(QWebSocketProtocol::CloseCodeGoingAway);
    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(channel->receive({})));
}

QTEST_GUILESS_MAIN(SimGatewayTest)
#include "tst_simgateway.moc"
