/*
 * Checks that a SharedTask runs its work once however many coroutines wait for it, and that each
 * of them gets the same result or failure. Two kinds of cancellation are kept apart: a waiter's
 * own token ends that wait alone, while cancelling the shared task ends the work. The work sleeps
 * on a TestClock, so it can't finish until a test advances time, which leaves room to line up
 * waiters first. The last test covers Completion, which keeps the first outcome it is given.
 */
#include "RunTask.h"
#include "TestClock.h"
#include "async/Completion.h"
#include "async/SharedTask.h"
#include "errors/CancelledError.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

class SharedTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tenAwaitersShareOneRun();
    void tenAwaitersAllSeeTheFailure();
    void aWaiterThatStopsWaitingLeavesTheWorkRunning();
    void cancelStopsTheWork();
    void completionResolvesOnce();
};

namespace {

// Takes the shared task by value, so the coroutine's frame holds its own handle for the whole
// wait.
QCoro::Task<int> awaitShared(SharedTask<int> task)
{
    co_return co_await task.wait();
}

// The tasks have already started when they arrive, so awaiting them one after another collects
// results without running them in turn. The first failure ends the collection.
QCoro::Task<QList<int>> awaitAll(std::vector<QCoro::Task<int>> tasks)
{
    QList<int> results;
    for (auto &task : tasks)
        results.append(co_await task);
    co_return results;
}

} // namespace

void SharedTaskTest::tenAwaitersShareOneRun()
{
    TestClock clock;
    int runs = 0;
    const auto shared = SharedTask<int>::start([&](CancellationToken token) -> QCoro::Task<int> {
        ++runs;
        co_await clock.sleep(1s, token);
        co_return 42;
    });
    std::vector<QCoro::Task<int>> waiters;
    for (int i = 0; i < 10; ++i)
        waiters.push_back(awaitShared(shared));
    drainEvents();
    // Releases the single sleep inside the work; ten separate runs would show as a `runs` count of
    // 10 below.
    clock.advance(1s);
    const auto results = runTask(awaitAll(std::move(waiters)));
    QCOMPARE(results, QList<int>(10, 42));
    QCOMPARE(runs, 1);
    QVERIFY(shared.isFinished());
}

void SharedTaskTest::tenAwaitersAllSeeTheFailure()
{
    TestClock clock;
    int runs = 0;
    const auto shared = SharedTask<int>::start([&](CancellationToken token) -> QCoro::Task<int> {
        ++runs;
        co_await clock.sleep(1s, token);
        throw std::runtime_error("sign-in refused");
    });
    int failures = 0;
    auto waiter = [](SharedTask<int> task, int &failures) -> QCoro::Task<void> {
        try {
            co_await task.wait();
        } catch (const std::runtime_error &error) {
            // Comparing the text as well as the type shows that the original exception reaches the
            // waiters and not a replacement.
            if (QByteArray(error.what()) == "sign-in refused")
                ++failures;
        }
    };
    // The returned tasks are dropped, so the counter is the only sign that a waiter has ended. It
    // is a local held by reference, which is why the test waits until all ten have counted.
    for (int i = 0; i < 10; ++i)
        waiter(shared, failures);
    drainEvents();
    clock.advance(1s);
    QVERIFY(spinUntil([&] { return failures == 10; }));
    QCOMPARE(runs, 1);
}

void SharedTaskTest::aWaiterThatStopsWaitingLeavesTheWorkRunning()
{
    TestClock clock;
    const auto shared = SharedTask<int>::start([&](CancellationToken token) -> QCoro::Task<int> {
        co_await clock.sleep(1s, token);
        co_return 7;
    });
    CancellationSource impatient;
    auto wait = [](SharedTask<int> task, CancellationToken token) -> QCoro::Task<int> {
        co_return co_await task.wait(std::move(token));
    };
    auto impatientWait = wait(shared, impatient.token());
    // This cancels the waiter's token. The work was given a different one and must go on sleeping,
    // as the unfinished state below shows.
    impatient.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(std::move(impatientWait)));
    QVERIFY(!shared.isFinished());
    clock.advance(1s);
    // A waiter that joins after the first one gave up still gets the value of the same run.
    QCOMPARE(runTask(wait(shared, {})), 7);
}

void SharedTaskTest::cancelStopsTheWork()
{
    TestClock clock;
    const auto shared = SharedTask<void>::start(
        [&](CancellationToken token) -> QCoro::Task<void> { co_await clock.sleep(1h, token); });
    auto wait = [](SharedTask<void> task) -> QCoro::Task<void> { co_await task.wait(); };
    auto waiting = wait(shared);
    // Cancels the token handed to the work, so its one-hour sleep ends early. The waiter has no
    // token of its own and learns of it through the work's outcome.
    shared.cancel();
    QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(std::move(waiting)));
    QCOMPARE(clock.pendingSleepCount(), 0);
}

void SharedTaskTest::completionResolvesOnce()
{
    Completion<QString> completion;
    QVERIFY(completion.resolve(QStringLiteral("first")));
    QVERIFY(!completion.resolve(QStringLiteral("second")));
    // Once there is an outcome, a later value and a later error are both refused with false, and
    // neither replaces "first".
    QVERIFY(!completion.reject(std::runtime_error("late")));
    auto read = [](Completion<QString> completion) -> QCoro::Task<QString> { co_return co_await completion.wait(); };
    // The wait begins after the outcome is set, so the stored value has to be returned without
    // another signal.
    QCOMPARE(runTask(read(completion)), QStringLiteral("first"));
}

QTEST_GUILESS_MAIN(SharedTaskTest)
#include "tst_sharedtask.moc"
