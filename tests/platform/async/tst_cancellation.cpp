/*
 * Checks that cancelling a CancellationSource ends the waits that hold its token, for HTTP
 * replies, clock sleeps and WebSocket receives, and that linked sources pass a cancellation on.
 * The tests talk to servers opened inside the same process, or to a clock moved by hand. A wait
 * needs a running event loop to make progress, so runTask drives a coroutine to its result, while
 * spinUntil and drainEvents let queued work happen between two steps. The order of those pumps
 * matters, because it decides whether a cancellation lands before, during or after the event it
 * competes with. The tests share no state: clocks, servers and sources are locals.
 */
#include "RunTask.h"
#include "TestClock.h"
#include "async/BootClock.h"
#include "async/ReplyWait.h"
#include "errors/CancelledError.h"
#include "errors/WebSocketError.h"
#include "http/HttpServer.h"
#include "net/WebSocketChannel.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Cancelling a token ends each kind of wait at once with CancelledError, and ends what it waited
// for (a network reply's transfer once its owner deletes it).
class CancellationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelDuringHttpWaitEndsItAndTheReplysDeletionTheRequest();
    void cancelWhileTheRepliesFailureIsQueued();
    void tokenCancelledBeforehandSendsNothing();
    void cancelDuringBootClockSleep();
    void bootClockSleepEnds();
    void testClockWakesSleepersInDeadlineOrder();
    void cancelDuringWebSocketReceive();
    void linkedSourceFollowsItsParent();
};

// The wait ends at once; the reply's deletion then closes its connection.
void CancellationTest::cancelDuringHttpWaitEndsItAndTheReplysDeletionTheRequest()
{
    HttpServer server;
    QVERIFY(server.listen());
    int requests = 0;
    server.setHandler([&](const HttpRequest &, const HttpResponder &) { ++requests; }); // never answers
    bool closed = false;
    connect(&server, &HttpServer::connectionClosed, this, [&] { closed = true; });

    QNetworkAccessManager manager;
    // The manager is the Qt parent of its replies. Holding the reply in a pointer declared after
    // the manager deletes it first, so the manager never deletes it a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.baseUrl().resolved(QUrl("slow")))));
    CancellationSource source;
    // Waits until the server has the request, so that the cancellation meets a transfer in
    // progress and not one that has yet to leave.
    QVERIFY(spinUntil([&] { return requests == 1; }));
    // The timer can fire only once an event loop runs, which happens inside runTask below; the
    // cancellation therefore arrives while the wait is suspended.
    QTimer::singleShot(10, this, [&] { source.cancel(); });
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(waitForReply(reply.get(), source.token()), 5s));
    // The handler never answers, so the wait for `closed` can't be satisfied by a finished
    // exchange; it is the deletion that has to close the connection.
    reply.reset();
    QVERIFY(spinUntil([&] { return closed; }));
}

// The network thread may already have queued a reply's failure when the wait is cancelled: the
// reply is left alone (an abort would make that failure a second error, which Qt refuses with a
// warning), and once its owner deletes it nothing more arrives for it.
void CancellationTest::cancelWhileTheRepliesFailureIsQueued()
{
    // The pattern matches any text, so a single Qt warning during this test fails it. That is how
    // a second error on the reply would show.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(u"http://127.0.0.1:%1/gone"_s.arg(listener.serverPort())))));
    CancellationSource source;
    // The wait has to be under way before the server answers, otherwise there would be nothing to
    // cancel when the failure is queued.
    StartedTask<void> waiting(waitForReply(reply.get(), source.token()));
    QVERIFY(spinUntil([&] { return listener.hasPendingConnections(); }));
    const std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
    // An empty line ends an HTTP request's header, so the whole request has arrived once it is
    // seen. Peeking leaves the bytes in the socket's buffer, which lets the check repeat until
    // they are complete.
    QVERIFY(spinUntil([&] { return socket->peek(4096).contains("\r\n\r\n"); }));

    // A 404 makes the reply end in an error, and the zero length completes the answer at once
    // without a body.
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    QVERIFY(socket->flush());
    // This thread is busy while the network thread reads the answer and queues its outcome.
    QThread::msleep(500);
    // No event loop has run here since the answer was written, because msleep only blocks the
    // thread. Whatever the network thread queued is still undelivered, so the cancellation
    // overtakes it.
    source.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, waiting.result());
    reply.reset();
    // Gives leftover events for the deleted reply their chance to run while warnings still fail
    // the test. Without this the test could end before a late one appeared.
    drainEvents();
}

void CancellationTest::tokenCancelledBeforehandSendsNothing()
{
    HttpServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.baseUrl())));
    CancellationSource source;
    source.cancel();
    // The token was cancelled before the wait began, so no later cancel call will come to wake it;
    // the wait has to look at the token's state itself.
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(waitForReply(reply.get(), source.token())));
}

void CancellationTest::cancelDuringBootClockSleep()
{
    BootClock clock;
    CancellationSource source;
    // Twenty milliseconds against a sleep of 60 s: an elapsed time below 5 s can only mean that
    // the cancellation, not the deadline, ended the sleep.
    QTimer::singleShot(20, this, [&] { source.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(clock.sleep(60s, source.token()), 5s));
    QVERIFY(elapsed.elapsed() < 5000);
}

void CancellationTest::bootClockSleepEnds()
{
    BootClock clock;
    const auto before = clock.now();
    runTask(clock.sleep(30ms, {}));
    // Only the lower bound is checked, since a busy machine may wake the sleeper late but must not
    // wake it early.
    QVERIFY(clock.now() - before >= 30ms);
}

void CancellationTest::testClockWakesSleepersInDeadlineOrder()
{
    TestClock clock;
    QList<int> order;
    // Everything comes in as a parameter because a coroutine's frame keeps its parameters, while
    // captures would stay behind in the lambda object. The clock and the list are references and
    // must outlive the sleepers.
    auto sleeper = [](TestClock &clock, std::chrono::seconds duration, int tag, QList<int> &order,
                       CancellationToken token) -> QCoro::Task<void> {
        co_await clock.sleep(duration, std::move(token));
        order.append(tag);
    };
    CancellationSource cancelled;
    // The returned tasks are dropped, yet the coroutines have already started and run on by
    // themselves, as the count of 3 below shows. They start in the order 3, 1, 2, so a result in
    // deadline order can't come from the starting order.
    sleeper(clock, 3s, 3, order, {});
    sleeper(clock, 1s, 1, order, {});
    sleeper(clock, 2s, 2, order, cancelled.token());
    QCOMPARE(clock.pendingSleepCount(), 3);
    cancelled.cancel();
    // The cancelled sleeper resumes with an exception and so never reaches its append; tag 2 must
    // be missing from then on.
    drainEvents();
    QCOMPARE(clock.pendingSleepCount(), 2);
    // The clock now stands at 2 s: the 1 s sleeper is due and the 3 s one is not. One more second
    // brings it to 3 s and wakes the last.
    clock.advance(2s);
    drainEvents();
    QCOMPARE(order, QList<int>{1});
    clock.advance(1s);
    drainEvents();
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(order, (QList<int>{1, 3}));
}

void CancellationTest::cancelDuringWebSocketReceive()
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QWebSocket *> peers;
    connect(&server, &QWebSocketServer::newConnection, this, [&] { peers.append(server.nextPendingConnection()); });

    WebSocketChannel channel(server.serverUrl(), {}, 1 << 20);
    channel.start();
    runTask(channel.sendText(QStringLiteral("hello"), {}));
    QVERIFY(spinUntil([&] { return peers.size() == 1; }));
    peers.first()->sendTextMessage(QStringLiteral("first"));
    const auto message = runTask(channel.receive({}));
    QCOMPARE(message.bytes, QByteArray("first"));

    CancellationSource source;
    // The message "first" has been consumed, so the next receive finds nothing to return and stays
    // suspended until the cancellation.
    QTimer::singleShot(20, this, [&] { source.cancel(); });
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(channel.receive(source.token()), 5s));

    // The channel still works after an abandoned wait; closing it ends the stream.
    peers.first()->sendBinaryMessage(QByteArray("second"));
    const auto binary = runTask(channel.receive({}));
    QVERIFY(binary.binary);
    QCOMPARE(binary.bytes, QByteArray("second"));
    peers.first()->close();
    // A stream closed by the peer has to be told apart from a cancelled wait, hence a different
    // exception type.
    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(channel.receive({}), 5s));
    qDeleteAll(peers);
}

void CancellationTest::linkedSourceFollowsItsParent()
{
    CancellationSource parent;
    const auto child = CancellationSource::linkedTo({parent.token()});
    int calls = 0;
    auto registration = child.token().onCancel([&] { ++calls; });
    parent.cancel();
    // No events are pumped after cancel(), so both the child's state and its callback must have
    // been updated by the time that call returned.
    QVERIFY(child.isCancelled());
    QCOMPARE(calls, 1);

    CancellationSource cancelledParent;
    cancelledParent.cancel();
    // Linking to a parent that is already cancelled must give a cancelled source at once, since
    // that parent will not announce it again.
    QVERIFY(CancellationSource::linkedTo({cancelledParent.token()}).isCancelled());
    QVERIFY(!CancellationToken().isCancelled());

    CancellationSource first;
    CancellationSource second;
    const auto either = CancellationSource::linkedTo({first.token(), second.token()});
    second.cancel();
    // One cancelled parent out of two is enough. Cancellation flows from parent to child, so the
    // other parent stays untouched.
    QVERIFY(either.isCancelled());
    QVERIFY(!first.isCancelled());
}

QTEST_GUILESS_MAIN(CancellationTest)
#include "tst_cancellation.moc"
