/*
 * Checks the order, ending, failure and cancellation of AsyncQueue. Copies of a queue share their
 * state: readers take one by value and still receive what the test pushes through its own.
 * drainEvents lets a suspended reader run between pushes.
 */
#include "RunTask.h"
#include "async/AsyncQueue.h"
#include "errors/CancelledError.h"

#include <QTest>

#include <stdexcept>

class AsyncQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversInOrderThenFinishes();
    void deliversBufferedElementsBeforeTheError();
    void aWaitingConsumerWakesForEachElement();
    void cancellingTheConsumerLeavesTheQueueUsable();
};

namespace {

QCoro::Task<QList<int>> readAll(AsyncQueue<int> queue)
{
    QList<int> items;
    // Tests the optional, not the number, so an element of 0 does not end the loop.
    while (auto item = co_await queue.next())
        items.append(*item);
    co_return items;
}

} // namespace

void AsyncQueueTest::deliversInOrderThenFinishes()
{
    AsyncQueue<int> queue;
    for (int i = 0; i < 1000; ++i)
        queue.push(i);
    queue.finish();
    queue.push(1000); // after the end: dropped
    QList<int> expected;
    for (int i = 0; i < 1000; ++i)
        expected.append(i);
    QCOMPARE(runTask(readAll(queue)), expected);
}

void AsyncQueueTest::deliversBufferedElementsBeforeTheError()
{
    AsyncQueue<int> queue;
    queue.push(1);
    queue.push(2);
    queue.fail(std::runtime_error("connection lost"));
    QList<int> seen;
    // Collects into the caller's list because a returned one would be lost with the exception. The
    // list must outlive the task.
    auto read = [](AsyncQueue<int> queue, QList<int> &seen) -> QCoro::Task<void> {
        while (auto item = co_await queue.next())
            seen.append(*item);
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(read(queue, seen)));
    QCOMPARE(seen, (QList<int>{1, 2}));
}

void AsyncQueueTest::aWaitingConsumerWakesForEachElement()
{
    AsyncQueue<int> queue;
    auto reading = readAll(queue);
    // Brings the reader to a wait on the empty queue, so the first push has to wake it.
    drainEvents();
    queue.push(1);
    drainEvents();
    queue.push(2);
    // Two pushes before the reader runs again: neither may be lost.
    queue.push(3);
    drainEvents();
    queue.finish();
    QCOMPARE(runTask(std::move(reading)), (QList<int>{1, 2, 3}));
}

void AsyncQueueTest::cancellingTheConsumerLeavesTheQueueUsable()
{
    AsyncQueue<int> queue;
    CancellationSource source;
    auto next = [](AsyncQueue<int> queue, CancellationToken token) -> QCoro::Task<std::optional<int>> {
        co_return co_await queue.next(std::move(token));
    };
    auto waiting = next(queue, source.token());
    drainEvents();
    source.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(std::move(waiting)));
    // The cancelled wait must not swallow this element.
    queue.push(5);
    QCOMPARE(runTask(next(queue, {})), std::optional<int>(5));
}

QTEST_GUILESS_MAIN(AsyncQueueTest)
#include "tst_asyncqueue.moc"
