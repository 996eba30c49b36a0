// Pictures decoded at once share one memory budget: a decoding that would pass what is left waits
// until another gives its share back, so that several large pictures never take more together.
#include "RunTask.h"
#include "design/DecodingMemory.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class DecodingMemoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aDecodingWaitsForTheMemoryOthersHold()
    {
        const qint64 quarter = DecodingMemory::budget / 4;
        auto first = std::make_unique<DecodingMemory>(3 * quarter);
        QCOMPARE(DecodingMemory::available(), quarter);

        std::atomic<bool> started = false;
        std::atomic<bool> reserved = false;
        std::unique_ptr<QThread> second(QThread::create([&] {
            started = true;
            const DecodingMemory half(2 * quarter);
            reserved = true;
        }));
        second->start();
        QVERIFY(spinUntil([&] { return started.load(); }));
        QTest::qWait(100);
        QVERIFY(!reserved);

        first.reset();
        QVERIFY(spinUntil([&] { return reserved.load(); }));
        QVERIFY(second->wait(10'000));
        QCOMPARE(DecodingMemory::available(), DecodingMemory::budget);

        // One larger than the whole budget takes all of it rather than waiting for ever.
        {
            const DecodingMemory all(2 * DecodingMemory::budget);
            QCOMPARE(DecodingMemory::available(), 0);
        }
        QCOMPARE(DecodingMemory::available(), DecodingMemory::budget);
    }
};

QTEST_GUILESS_MAIN(DecodingMemoryTest)
#include "tst_decodingmemory.moc"
