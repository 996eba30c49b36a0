// The chunked list against a plain list on generated edits, and what its copies share.
#include "model/ChunkedList.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Chunked = ChunkedList<QString>;

// Gives the texts of the numbers from "from" up to from + count - 1; numbered(300, 2) is "300",
// "301", and a count of 0 gives an empty list.
QList<QString> numbered(int from, int count)
{
    QList<QString> list;
    for (int i = 0; i < count; ++i)
        list.append(QString::number(from + i));
    return list;
}

// The chunks hold what the list holds, none empty, none over the limit, and no two side by side
// less than half full: a list has at most one chunk for every half chunk it holds, and one more.
void checkShape(const Chunked &list)
{
    qsizetype total = 0;
    for (qsizetype i = 0; i < list.chunkCount(); ++i) {
        QVERIFY(!list.chunk(i).isEmpty());
        QVERIFY(list.chunk(i).size() <= Chunked::maxChunk);
        // One of two neighbours must reach half of maxChunk. A small chunk may therefore stand
        // alone or beside a fuller one, but two small ones must have been merged.
        if (i > 0)
            QVERIFY(list.chunk(i - 1).size() >= Chunked::maxChunk / 2 || list.chunk(i).size() >= Chunked::maxChunk / 2);
        total += list.chunk(i).size();
    }
    QCOMPARE(total, list.size());
}

} // namespace

class ChunkedListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsAsAPlainList();
    // Qt Test calls this slot first, then runs the slot of the same name without _data once for
    // each row added here.
    void partsShareWhatTheyDoNotCut_data();
    void partsShareWhatTheyDoNotCut();
    void comparesAcrossChunkBoundaries();
    void iteratesBothWays();
};

void ChunkedListTest::editsAsAPlainList()
{
    // The fixed seed repeats the same edits on each run, so a reported round and step can be
    // reached again.
    QRandomGenerator random(7);
    for (int round = 0; round < 60; ++round) {
        Chunked chunked;
        QList<QString> plain;
        int serial = 0;
        for (int step = 0; step < 80; ++step) {
            const qsizetype size = plain.size();
            // bounded() excludes its limit, so the + 1 lets the range start at the end of the list
            // and keeps the limit above 0 for an empty list. Together with the next line this
            // gives 0 <= from <= to <= size, which first() and sliced() below require.
            const qsizetype from = random.bounded(int(size) + 1);
            const qsizetype to = from + random.bounded(int(size - from) + 1);
            // One edit in four brings up to 599 elements, the others at most 4, so that both large
            // insertions and small cuts inside chunks occur.
            const int added = random.bounded(4) == 0 ? int(random.bounded(600)) : int(random.bounded(5));
            // The numbers run on through a round and are not used twice, so an element that is
            // lost, doubled or misplaced shows in the comparison.
            const QList<QString> with = numbered(serial, added);
            serial += added;
            switch (random.bounded(5)) {
            case 0:
                chunked.prepend(with);
                plain = with + plain;
                break;
            case 1:
                chunked.append(with);
                plain += with;
                break;
            case 2:
                // constFirst() needs an element; with none to add, this step leaves both lists as
                // they are.
                if (!with.isEmpty()) {
                    chunked.append(with.constFirst());
                    plain.append(with.constFirst());
                }
                break;
            case 3:
                chunked = chunked.mid(from, to - from);
                plain = plain.mid(from, to - from);
                break;
            default:
                chunked.replace(from, to, with);
                plain = plain.first(from) + with + plain.sliced(to);
            }
            QCOMPARE(chunked.toList(), plain);
            QCOMPARE(chunked.size(), plain.size());
            checkShape(chunked);
            // A QVERIFY that fails inside checkShape returns from checkShape only. Without this
            // test the loop would go on, and the failing round and step would not be named.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(u"round %1, step %2"_s.arg(round).arg(step)));
            // An empty list has no valid index to probe.
            for (int probe = 0; probe < 4 && !plain.isEmpty(); ++probe) {
                const qsizetype i = random.bounded(int(plain.size()));
                QCOMPARE(chunked.at(i), plain.at(i));
                QCOMPARE(*chunked.iteratorAt(i), plain.at(i));
                QCOMPARE(chunked.iteratorAt(i).index(), i);
            }
        }
    }
}

void ChunkedListTest::partsShareWhatTheyDoNotCut_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("added");
    // Both expected counts are in elements, not in chunks.
    QTest::addColumn<int>("sharedAtStart");
    QTest::addColumn<int>("sharedAtEnd");
    // A list of 10 pages of 200 (one chunk each).
    QTest::newRow("page prepended") << 0 << 0 << 200 << 0 << 2000;
    QTest::newRow("page appended") << 2000 << 2000 << 200 << 2000 << 0;
    QTest::newRow("newest page replaced") << 1800 << 2000 << 200 << 1800 << 0;
    // The cut falls inside the last chunk, 1800 to 1999. Elements 1800 to 1849 stay equal but no
    // longer lie in a shared chunk, so 1800 are expected and not 1850.
    QTest::newRow("newest page replaced from within") << 1850 << 2000 << 200 << 1800 << 0;
    // Only the chunk with elements 1000 to 1199 is cut: 1000 elements before it and 2000 - 1200 =
    // 800 after it stay shared.
    QTest::newRow("one message in the middle") << 1000 << 1001 << 1 << 1000 << 800;
    QTest::newRow("all replaced") << 0 << 2000 << 3 << 0 << 0;
}

void ChunkedListTest::partsShareWhatTheyDoNotCut()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, added);
    QFETCH(int, sharedAtStart);
    QFETCH(int, sharedAtEnd);
    Chunked list;
    for (int page = 0; page < 10; ++page)
        list.append(numbered(page * 200, 200));
    QCOMPARE(list.chunkCount(), qsizetype(10));
    // The copy shares its chunks with the list until the edit, which must leave the list's own
    // elements alone.
    Chunked edited = list;
    edited.replace(from, to, numbered(5000, added));
    QCOMPARE(Chunked::sharedPrefix(list, edited), qsizetype(sharedAtStart));
    QCOMPARE(Chunked::sharedSuffix(list, edited), qsizetype(sharedAtEnd));
    // The original is untouched.
    QCOMPARE(list.toList(), numbered(0, 2000));
}

void ChunkedListTest::comparesAcrossChunkBoundaries()
{
    // The same elements in chunks cut at other places, and copies of them.
    const Chunked pages = Chunked(numbered(0, 300)) + Chunked(numbered(300, 300));
    Chunked cut = numbered(0, 100);
    cut.append(numbered(100, 500));
    QVERIFY(pages == cut);
    QCOMPARE(Chunked::samePrefix(pages, cut), qsizetype(600));
    QCOMPARE(Chunked::sameSuffix(pages, cut, 600), qsizetype(600));
    Chunked changed = cut;
    changed.replace(250, 251, Chunked{u"x"_s});
    QVERIFY(!(pages == changed));
    QCOMPARE(Chunked::samePrefix(pages, changed), qsizetype(250));
    // The third argument is where the comparison starts: from 260 on, the changed element 250 is
    // already passed and the count runs to the end, 600.
    QCOMPARE(Chunked::samePrefix(pages, changed, 260), qsizetype(600));
    // Elements 251 to 599 agree, which makes 600 - 251 = 349.
    QCOMPARE(Chunked::sameSuffix(pages, changed, 600), qsizetype(349));
    // Here the third argument is the most that may be counted, so the 349 equal elements are cut
    // off at 100.
    QCOMPARE(Chunked::sameSuffix(pages, changed, 100), qsizetype(100));
    QVERIFY(!(pages == Chunked(numbered(0, 599))));
}

void ChunkedListTest::iteratesBothWays()
{
    const Chunked list = Chunked(numbered(0, 3)) + Chunked(numbered(3, 400)) + Chunked(numbered(403, 2));
    QList<QString> forward;
    for (const QString &item : list)
        forward.append(item);
    QCOMPARE(forward, numbered(0, 405));
    QList<QString> backward;
    // cend() points past the last element, so the iterator steps back before it is read;
    // prepending restores the forward order.
    for (auto it = list.cend(); it != list.cbegin();)
        backward.prepend(*--it);
    QCOMPARE(backward, forward);
    QCOMPARE(list.cend() - list.cbegin(), qsizetype(405));
    QCOMPARE(*(list.cbegin() + 404), u"404"_s);
    QCOMPARE(*(list.cend() - 405), u"0"_s);
    QCOMPARE(std::find(list.cbegin(), list.cend(), u"300"_s).index(), qsizetype(300));
}

// Runs the test in a QCoreApplication, which needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ChunkedListTest)
#include "tst_chunkedlist.moc"
