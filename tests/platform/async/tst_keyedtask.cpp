/*
 * Checks that a KeyedTask runs one piece of work for its current key, restarts it when the key
 * changes and stops it when the key is cleared or the owner is destroyed. It also checks the
 * pattern by which a coroutine of an object survives that object's destruction during an await.
 * Poller and Waiter are small owners that sleep on a TestClock, so a test moves time by hand and
 * must drain events after each move for the sleepers to react.
 */
#include "RunTask.h"
#include "TestClock.h"
#include "async/KeyedTask.h"
#include "async/LifetimeGuard.h"
#include "errors/CancelledError.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Polls once a second while it lives, the way an observer owned by a view does.
class Poller
{
public:
    explicit Poller(TestClock &clock)
        : m_clock(clock)
        , m_polling([this](QString key, CancellationToken token) { return poll(std::move(key), std::move(token)); },
              [this](std::exception_ptr) { ++failures; })
    { }

    void watch(std::optional<QString> key) { m_polling.setKey(std::move(key)); }

    QStringList polls;
    QStringList ended;
    int failures = 0;

private:
    QCoro::Task<void> poll(QString key, CancellationToken token)
    {
        auto *self = this;
        try {
            for (;;) {
                co_await m_clock.sleep(1s, token);
                // A cancelled sleep throws before this line, so a poll for an old key is never
                // noted after the key has changed.
                self->polls.append(key);
            }
        } catch (const CancelledError &) {
            // Only the key's own cancellation reaches here while the poller lives.
            if (!token.isCancelled())
                throw;
        }
    }

    TestClock &m_clock;
    // As the last member it is destroyed first, while the lists and the counter that its callbacks
    // write to still exist.
    KeyedTask<QString> m_polling;
};

// Starts a wait and, when the wait ends, writes to itself only if it still lives.
class Waiter
{
public:
    explicit Waiter(TestClock &clock)
        : m_clock(clock)
    { }

    QCoro::Task<void> waitThenRecord(bool &resumedAfterDestruction)
    {
        // The token and the clock reference are copied into the coroutine's frame before the
        // await. The frame outlives the object, so the code after a cancelled wait can use them
        // without reading a member.
        const auto alive = m_lifetime.token();
        auto &clock = m_clock;
        try {
            co_await clock.sleep(1s, alive);
        } catch (const CancelledError &) {
            resumedAfterDestruction = alive.isCancelled();
            co_return;
        }
        // A member may be touched here because the sleep ended without a cancellation, which means
        // that the object still lives.
        m_records.append(QStringLiteral("done"));
    }

private:
    TestClock &m_clock;
    QStringList m_records;
    // Its destruction cancels the token taken in waitThenRecord, and this is what wakes the
    // sleeping coroutine.
    LifetimeGuard m_lifetime;
};

} // namespace

class KeyedTaskTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restartsWhenTheKeyChanges();
    void stopsWhenItsOwnerGoes();
    void anObjectDestroyedDuringAnAwaitIsNotTouched();
};

void KeyedTaskTest::restartsWhenTheKeyChanges()
{
    TestClock clock;
    Poller poller(clock);
    poller.watch(QStringLiteral("a"));
    drainEvents();
    clock.advance(1s);
    drainEvents();
    poller.watch(QStringLiteral("a")); // same key: keeps running
    clock.advance(1s);
    drainEvents();
    poller.watch(QStringLiteral("b"));
    // Lets the loop for "a" end and the one for "b" start its sleep before the clock moves;
    // otherwise the next second could pass with nobody waiting for it.
    drainEvents();
    clock.advance(1s);
    drainEvents();
    QCOMPARE(poller.polls, (QStringList{"a", "a", "b"}));
    // Polls came at 1 s and 2 s for "a" and at 3 s for "b". The one sleep left is the next round
    // of "b", which shows that the loop for "a" is gone.
    QCOMPARE(clock.pendingSleepCount(), 1);
    poller.watch(std::nullopt);
    drainEvents();
    QCOMPARE(clock.pendingSleepCount(), 0);
    QCOMPARE(poller.failures, 0);
}

void KeyedTaskTest::stopsWhenItsOwnerGoes()
{
    TestClock clock;
    {
        Poller poller(clock);
        poller.watch(QStringLiteral("a"));
        drainEvents();
        QCOMPARE(clock.pendingSleepCount(), 1);
    }
    drainEvents();
    QCOMPARE(clock.pendingSleepCount(), 0);
    // Goes well past the next poll, so a loop that had survived its owner would wake here and
    // write into a destroyed object.
    clock.advance(10s);
    drainEvents();
}

void KeyedTaskTest::anObjectDestroyedDuringAnAwaitIsNotTouched()
{
    TestClock clock;
    bool resumedAfterDestruction = false;
    auto waiter = std::make_unique<Waiter>(clock);
    auto waiting = waiter->waitThenRecord(resumedAfterDestruction);
    drainEvents();
    waiter.reset(); // AddressSanitizer reports any touch of the freed object.
    // The task is held outside the waiter and can still be finished. It returns normally, since
    // the coroutine catches the cancellation itself.
    runTask(std::move(waiting));
    QVERIFY(resumedAfterDestruction);
}

QTEST_GUILESS_MAIN(KeyedTaskTest)
#include "tst_keyedtask.moc"
