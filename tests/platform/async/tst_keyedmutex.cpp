/*
 * Checks that a KeyedMutex lets one holder at a time have a key, serves waiters in the order they
 * asked, and keeps different keys apart. Each holdTurn coroutine writes its name into a shared
 * list when it gets the key and keeps the key until its Completion is resolved. The list is
 * therefore the order of acquisition, and a test ends a turn by resolving that Completion and then
 * pumping events.
 */
#include "Outcome.h"
#include "RunTask.h"
#include "async/KeyedMutex.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Takes the key, notes its turn, and holds the key until `done` is resolved.
QCoro::Task<void> holdTurn(KeyedMutex *mutex, QString key, QStringList *turns, QString name, Completion<void> done,
    CancellationToken token = {})
{
    // The lock lives as long as this coroutine's body, so the key is released after `done`
    // resolves. If the wait for the key is cancelled, the exception leaves from here and no name
    // is noted.
    const KeyedMutex::Lock lock = co_await mutex->lock(key, token);
    turns->append(name);
    co_await done.wait();
}

} // namespace

class KeyedMutexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneHolderPerKeyInArrivalOrder();
    void aCancelledWaiterLeavesTheQueue();
    void aWaiterCancelledAsTheKeyArrivesPassesItOn();
};

void KeyedMutexTest::oneHolderPerKeyInArrivalOrder()
{
    KeyedMutex mutex;
    QStringList turns;
    const Completion<void> first, second, third, other;
    StartedTask<void> a(holdTurn(&mutex, u"bot"_s, &turns, u"a"_s, first));
    StartedTask<void> b(holdTurn(&mutex, u"bot"_s, &turns, u"b"_s, second));
    StartedTask<void> c(holdTurn(&mutex, u"bot"_s, &turns, u"c"_s, third));
    StartedTask<void> d(holdTurn(&mutex, u"other bot"_s, &turns, u"d"_s, other));
    drainEvents();
    QCOMPARE(turns, (QStringList{u"a"_s, u"d"_s}));
    first.resolve();
    drainEvents();
    QCOMPARE(turns, (QStringList{u"a"_s, u"d"_s, u"b"_s}));
    // "c" has not got the key yet, but its Completion is already resolved, so it passes straight
    // through its turn once "b" lets go.
    second.resolve();
    third.resolve();
    other.resolve();
    c.result();
    QCOMPARE(turns, (QStringList{u"a"_s, u"d"_s, u"b"_s, u"c"_s}));
    QVERIFY(!mutex.isLocked(u"bot"_s) && !mutex.isLocked(u"other bot"_s));
}

void KeyedMutexTest::aCancelledWaiterLeavesTheQueue()
{
    KeyedMutex mutex;
    QStringList turns;
    const Completion<void> first, second, third;
    CancellationSource cancel;
    StartedTask<void> a(holdTurn(&mutex, u"bot"_s, &turns, u"a"_s, first));
    StartedTask<void> b(holdTurn(&mutex, u"bot"_s, &turns, u"b"_s, second, cancel.token()));
    StartedTask<void> c(holdTurn(&mutex, u"bot"_s, &turns, u"c"_s, third));
    drainEvents();
    cancel.cancel();
    // "a" still holds the key here, so "b" must end through its cancellation without ever having
    // had a turn.
    QCOMPARE(outcomeOf(b), u"cancelled"_s);
    first.resolve();
    third.resolve();
    c.result();
    QCOMPARE(turns, (QStringList{u"a"_s, u"c"_s}));
    QVERIFY(!mutex.isLocked(u"bot"_s));
}

void KeyedMutexTest::aWaiterCancelledAsTheKeyArrivesPassesItOn()
{
    KeyedMutex mutex;
    QStringList turns;
    const Completion<void> second, third;
    CancellationSource cancel;
    // Kept in an optional so that reset() can release the key at an exact moment, between two
    // steps of the test.
    std::optional<KeyedMutex::Lock> held = runTask(mutex.lock(u"bot"_s));
    StartedTask<void> b(holdTurn(&mutex, u"bot"_s, &turns, u"b"_s, second, cancel.token()));
    StartedTask<void> c(holdTurn(&mutex, u"bot"_s, &turns, u"c"_s, third));
    drainEvents();
    // The key reaches the cancelled waiter before it has noticed its cancellation.
    cancel.cancel();
    // No events run between the cancellation and this release, so both are pending when "b"
    // resumes.
    held.reset();
    QCOMPARE(outcomeOf(b), u"cancelled"_s);
    // `second` is never resolved: had "b" kept the key, "c" would never get its turn and the
    // result below would not arrive.
    third.resolve();
    c.result();
    QCOMPARE(turns, QStringList{u"c"_s});
    QVERIFY(!mutex.isLocked(u"bot"_s));
}

QTEST_GUILESS_MAIN(KeyedMutexTest)
#include "tst_keyedmutex.moc"
