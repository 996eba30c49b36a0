// A value list assigned by key tells its views only what changed: a view that follows its
// signals ends with the new list, and unless the changes cost more than a reset it keeps the rows
// of the keys that stay, moves them in few steps and redraws only the rows whose value changed.
#include "support/ValueListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <numeric>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Both fields take part in equality, so comparing two lists catches a stale value under the right
// key as well as a wrong order.
struct Entry
{
    QString key;
    QString value;

    friend bool operator==(const Entry &, const Entry &) = default;
};

// Supplies only the role lookup that ValueListModel leaves open; the assignment and its signals,
// which these tests are about, come from the base class.
class EntryListModel : public ValueListModel<Entry>
{
public:
    using ValueListModel::ValueListModel;

protected:
    QVariant roleData(const Entry &entry, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
            return entry.key;
        case Qt::UserRole:
            return entry.value;
        default:
            return {};
        }
    }
};

// "a1 b1 c2 k101": key a with value 1, …, key k10 with value 1: the last character is the value.
QList<Entry> entries(const QString &text)
{
    QList<Entry> list;
    // Skipping empty parts turns an empty text into an empty list; otherwise it would give one
    // empty word and so an entry with an empty key. The "from empty" and "to empty" rows depend on
    // this. A value is one character long, so "k101" splits into "k10" and "1".
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        list.append(Entry{word.chopped(1), word.right(1)});
    return list;
}

// Joins the keys without a separator, the same form that ViewReplica::keys() gives: "a1 b1 a1"
// becomes "aba".
QString keysOf(const QString &text)
{
    QString keys;
    for (const Entry &entry : entries(text))
        keys += entry.key;
    return keys;
}

// A lane of rows "k0" to "k<count - 1>", each with value 1, in the order of the numbers given.
QString lane(const QList<int> &numbers)
{
    // The trailing 1 is the value that entries() cuts off again: number 12 gives "k121", which
    // reads back as key k12 with value 1.
    QStringList words;
    for (const int number : numbers)
        words.append(u"k"_s + QString::number(number) + u'1');
    return words.join(u' ');
}

// Consecutive numbers from the first one: numbers(5000, 3) gives 5000, 5001 and 5002. Starting at
// 5000 gives keys that the ordered lanes, which stop below 3000, do not hold.
QList<int> numbers(int first, int count)
{
    QList<int> list(count);
    std::iota(list.begin(), list.end(), first);
    return list;
}

// What a view does with the signals: its rows, each remembering whether it was built for this
// assignment, the rows it was told to redraw, and how many steps it was told of.
struct ViewReplica
{
    struct Row
    {
        QString key;
        QString value;
        // False for rows copied when the replica is made, true for rows that come by an insertion
        // or a reset. A move carries the flag along, so a row that was removed and inserted again
        // can be told from one that moved.
        bool built = false;
    };
    QList<Row> rows;
    // Keys in the order the signals came, once for each time a row was announced, so a row redrawn
    // twice shows up twice.
    QStringList redrawn;
    bool reset = false;
    // Counts signals, not rows: one removal of a hundred rows is one step. Value changes and
    // resets are not counted.
    int steps = 0;

    // Copies the rows the model holds now, then follows it by signals alone, so make it after the
    // first assignment and before the one under test. The slots hold a pointer to this object and
    // are connected without a context object: the replica must stay where it is, and the model
    // must not signal after it is gone.
    explicit ViewReplica(EntryListModel &model)
    {
        // Reads the model at the moment of the signal, so a row's content is right only if the
        // model's list already agrees with the signal at that index. The slots copy this lambda,
        // because the local one ends with the constructor.
        const auto rowAt = [&model](int row, bool built) {
            const Entry &entry = model.values().at(row);
            return Row{entry.key, entry.value, built};
        };
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(rowAt(row, false));
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, [this, rowAt](const QModelIndex &, int first, int last) {
                ++steps;
                // Going upwards puts each row at its final index: for rows 1 to 2, the second
                // insertion lands behind the first.
                for (int row = first; row <= last; ++row)
                    rows.insert(row, rowAt(row, true));
            });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            ++steps;
            // The last row is included, hence the 1: rows 1 to 2 are two rows.
            rows.remove(first, last - first + 1);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int destination) {
                ++steps;
                const QList<Row> moved = rows.mid(start, end - start + 1);
                rows.remove(start, moved.size());
                // Qt counts the destination before the rows are taken out, so a move downwards has
                // to subtract them. Moving row 0 of "abcd" to destination 4 leaves "bcd" and
                // inserts at 4 - 1 = 3, giving "bcda"; moving row 3 to destination 0 needs no
                // correction.
                const int at = destination > end ? destination - int(moved.size()) : destination;
                for (qsizetype index = 0; index < moved.size(); ++index)
                    rows.insert(at + index, moved.at(index));
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this, rowAt](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    // Only the value is taken over. The replica keeps its own key, so a move the
                    // model failed to announce still shows as a wrong key order.
                    rows[row].value = rowAt(row, false).value;
                    redrawn.append(rows.at(row).key);
                }
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this, &model, rowAt] {
            // A reset rebuilds everything, so the final list is right whatever the signals before
            // it said; a test that cares about kept rows has to check this flag.
            reset = true;
            rows.clear();
            for (int row = 0; row < model.rowCount(); ++row)
                rows.append(rowAt(row, true));
        });
    }

    QString keys() const
    {
        QString text;
        for (const Row &row : rows)
            text += row.key;
        return text;
    }
    QList<Entry> entries() const
    {
        QList<Entry> list;
        for (const Row &row : rows)
            list.append(Entry{row.key, row.value});
        return list;
    }
    QString builtKeys() const
    {
        QString text;
        for (const Row &row : rows)
            text += row.built ? row.key : QString();
        return text;
    }
};

} // namespace

// Qt Test runs each test once for every row of the slot with the same name and "_data". The first
// test accepts any way to the new list, even a reset; the second forbids a reset and counts the
// steps.
class ValueListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assignByKeyEndsWithTheNewList_data();
    void assignByKeyEndsWithTheNewList();
    void assignByKeyKeepsTheRowsThatStay_data();
    void assignByKeyKeepsTheRowsThatStay();
};

// Small changes, which every view follows row by row.
void addSmallChanges()
{
    // The columns "before" and "after" must exist already, since each row fills them in order.
    QTest::newRow("equal") << "a1 b1 c1"
                           << "a1 b1 c1";
    QTest::newRow("one value changes") << "a1 b1 c1"
                                       << "a1 b2 c1";
    QTest::newRow("mixed") << "a1 b1 c1 d1 e1"
                           << "e1 x1 c2 a1 y1";
    QTest::newRow("a key held twice goes once") << "a1 a1 b1"
                                                << "b1 a1";
    QTest::newRow("keys held twice in both") << "a1 b1 a2 c1 b2"
                                             << "b3 a1 a2 b1 d1";
}

void ValueListModelTest::assignByKeyEndsWithTheNewList_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    addSmallChanges();

    const QList<int> ordered = numbers(0, 3000);
    QList<int> reversed(ordered.crbegin(), ordered.crend());
    QList<int> shuffled = ordered;
    // The fixed seed gives the same order on every run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(54));
    QList<int> nearlyOrdered = ordered;
    // Swaps 0 with 40, 97 with 137 and so on up to 2910 with 2950. The stride is larger than the
    // distance, so no number is swapped twice, and the bound keeps the partner inside the list.
    for (qsizetype i = 0; i + 40 < nearlyOrdered.size(); i += 97)
        std::swap(nearlyOrdered[i], nearlyOrdered[i + 40]);
    // Dropping every third number leaves 2000 of 3000 rows and makes 1000 separate gaps of one
    // row.
    QList<int> thinned;
    for (const int number : ordered) {
        if (number % 3 != 0)
            thinned.append(number);
    }
    QTest::newRow("a long lane reversed") << lane(ordered) << lane(reversed);
    QTest::newRow("a long lane shuffled") << lane(ordered) << lane(shuffled);
    QTest::newRow("a long lane with pairs swapped") << lane(ordered) << lane(nearlyOrdered);
    QTest::newRow("a long lane thinned") << lane(ordered) << lane(thinned);
    QTest::newRow("a long lane with new rows at the front")
        << lane(ordered) << lane(numbers(5000, 300) + ordered.mid(0, 2700));
    QTest::newRow("a long lane replaced") << lane(ordered) << lane(numbers(5000, 3000));
    QTest::newRow("a long lane shuffled, each key twice") << lane(ordered + ordered) << lane(shuffled + reversed);
}

// Whatever the change, a view that follows the signals shows the new list.
void ValueListModelTest::assignByKeyEndsWithTheNewList()
{
    QFETCH(QString, before);
    QFETCH(QString, after);

    EntryListModel model;
    // Fills the model before the tester and the replica listen, so they see only the second
    // assignment.
    model.assignByKey(entries(before), [](const Entry &entry) { return entry.key; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ViewReplica view(model);

    // The result says whether the list changed. Comparing the texts is enough, because in these
    // rows equal lists are always written alike.
    QCOMPARE(model.assignByKey(entries(after), [](const Entry &entry) { return entry.key; }), before != after);
    QCOMPARE(model.values(), entries(after));
    QCOMPARE(view.entries(), entries(after));
}

void ValueListModelTest::assignByKeyKeepsTheRowsThatStay_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The rows the view builds, and those it redraws, in the new list's order.
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("redrawn");
    // How many removals, insertions and moves the view is told of.
    QTest::addColumn<int>("steps");

    QTest::newRow("equal") << "a1 b1 c1"
                           << "a1 b1 c1"
                           << ""
                           << "" << 0;
    QTest::newRow("one value changes") << "a1 b1 c1"
                                       << "a1 b2 c1"
                                       << ""
                                       << "b" << 0;
    QTest::newRow("one row goes") << "a1 b1 c1 d1"
                                  << "a1 c1 d1"
                                  << ""
                                  << "" << 1;
    QTest::newRow("one row comes") << "a1 b1 c1"
                                   << "a1 x1 b1 c1"
                                   << "x"
                                   << "" << 1;
    QTest::newRow("one row moves to the end") << "a1 b1 c1 d1"
                                              << "b1 c1 d1 a1"
                                              << ""
                                              << "" << 1;
    QTest::newRow("one row moves to the front") << "a1 b1 c1 d1"
                                                << "d1 a1 b1 c1"
                                                << ""
                                                << "" << 1;
    // Only one row of a reversed list can stay put, so four rows take three moves.
    QTest::newRow("reversed and changed") << "a1 b1 c1 d1"
                                          << "d1 c2 b1 a2"
                                          << ""
                                          << "ac" << 3;
    QTest::newRow("all go, others come") << "a1 b1"
                                         << "x1 y1 z1"
                                         << "xyz"
                                         << "" << 2;
    QTest::newRow("from empty") << ""
                                << "a1 b1"
                                << "ab"
                                << "" << 1;
    QTest::newRow("to empty") << "a1 b1"
                              << ""
                              << ""
                              << "" << 1;
    // Six steps: b and d go separately, x and y come separately, and e, c, a are the old a, c, e
    // reversed, which takes two moves.
    QTest::newRow("mixed") << "a1 b1 c1 d1 e1"
                           << "e1 x1 c2 a1 y1"
                           << "xy"
                           << "c" << 6;
    // One of the two a rows goes, and one move puts the remaining pair in order.
    QTest::newRow("a key held twice goes once") << "a1 a1 b1"
                                                << "b1 a1"
                                                << ""
                                                << "" << 2;
    QTest::newRow("a key given twice") << "a1 b1"
                                       << "a1 b1 a1"
                                       << "a"
                                       << "" << 1;

    // In a long lane too, a change touches only its rows, in one step for rows that go together.
    const QList<int> ordered = numbers(0, 2000);
    QTest::newRow("the first of a long lane moves to the end")
        << lane(ordered) << lane(ordered.mid(1) + QList<int>{0}) << ""
        << "" << 1;
    QTest::newRow("a block of a long lane moves to the front")
        << lane(ordered) << lane(ordered.mid(1900) + ordered.mid(0, 1900)) << ""
        << "" << 1;
    QTest::newRow("new rows at the front of a long lane, the last go")
        << lane(ordered) << lane(numbers(5000, 3) + ordered.mid(0, 1997)) << "k5000k5001k5002"
        << "" << 2;
    // Two moves and two removals make the four steps. Index 1999 is removed before index 3, since
    // after the other removal it would lie past the end.
    QList<int> scattered = ordered;
    scattered.move(10, 1500);
    scattered.move(700, 20);
    scattered.removeAt(1999);
    scattered.removeAt(3);
    QTest::newRow("rows of a long lane move and go here and there") << lane(ordered) << lane(scattered) << ""
                                                                    << "" << 4;
    QString edited = lane(ordered);
    // The space closes the word. Without it "k1201" would also match inside "k12011", which is key
    // k1201 with value 1, and change that key.
    edited.replace(u"k7001 "_s, u"k7002 "_s).replace(u"k1201 "_s, u"k1202 "_s);
    QTest::newRow("values change in a long lane") << lane(ordered) << edited << ""
                                                  << "k120k700" << 0;
}

void ValueListModelTest::assignByKeyKeepsTheRowsThatStay()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, built);
    QFETCH(QString, redrawn);
    QFETCH(int, steps);

    EntryListModel model;
    model.assignByKey(entries(before), [](const Entry &entry) { return entry.key; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ViewReplica view(model);

    QCOMPARE(model.assignByKey(entries(after), [](const Entry &entry) { return entry.key; }), before != after);

    QCOMPARE(model.values(), entries(after));
    // After a reset every row counts as built, so this check comes first and names the real cause.
    QVERIFY(!view.reset);
    QCOMPARE(view.keys(), keysOf(after));
    QCOMPARE(view.builtKeys(), built);
    // The order of the value signals is left open, so the keys are compared sorted: "reversed and
    // changed" expects "ac" although c comes before a in the new list.
    std::sort(view.redrawn.begin(), view.redrawn.end());
    QCOMPARE(view.redrawn.join(QString()), redrawn);
    QCOMPARE(view.steps, steps);
}

QTEST_GUILESS_MAIN(ValueListModelTest)
#include "tst_valuelistmodel.moc"
