// A value list assigned by key tells its views only what changed: a view that follows its
// signals ends with the new list, keeps the rows of the keys that stay, and redraws only the rows
// whose value changed.
#include "support/ValueListModel.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Entry
{
    QString key;
    QString value;

    friend bool operator==(const Entry &, const Entry &) = default;
};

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

// "a1 b1 c2": key a with value 1, …
QList<Entry> entries(const QString &text)
{
    QList<Entry> list;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        list.append(Entry{word.left(1), word.mid(1)});
    return list;
}

// What a view does with the signals: its rows, each remembering whether it was built for this
// assignment, and the rows it was told to redraw.
struct ViewReplica
{
    struct Row
    {
        QString key;
        bool built = false;
    };
    QList<Row> rows;
    QStringList redrawn;
    bool reset = false;

    explicit ViewReplica(EntryListModel &model)
    {
        for (const Entry &entry : model.values())
            rows.append(Row{entry.key});
        const auto keyAt = [&model](int row) { return model.values().at(row).key; };
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, [this, keyAt](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    rows.insert(row, Row{keyAt(row), true});
            });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
            [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
            [this](const QModelIndex &, int start, int end, const QModelIndex &, int destination) {
                const QList<Row> moved = rows.mid(start, end - start + 1);
                rows.remove(start, moved.size());
                const int at = destination > end ? destination - int(moved.size()) : destination;
                for (qsizetype index = 0; index < moved.size(); ++index)
                    rows.insert(at + index, moved.at(index));
            });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this, keyAt](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    redrawn.append(keyAt(row));
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { reset = true; });
    }

    QString keys() const
    {
        QString text;
        for (const Row &row : rows)
            text += row.key;
        return text;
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

class ValueListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assignByKeyKeepsTheRowsThatStay_data();
    void assignByKeyKeepsTheRowsThatStay();
};

void ValueListModelTest::assignByKeyKeepsTheRowsThatStay_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The rows the view builds, and those it redraws, in the new list's order.
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("redrawn");

    QTest::newRow("equal") << "a1 b1 c1"
                           << "a1 b1 c1"
                           << ""
                           << "";
    QTest::newRow("one value changes") << "a1 b1 c1"
                                       << "a1 b2 c1"
                                       << ""
                                       << "b";
    QTest::newRow("one row goes") << "a1 b1 c1 d1"
                                  << "a1 c1 d1"
                                  << ""
                                  << "";
    QTest::newRow("one row comes") << "a1 b1 c1"
                                   << "a1 x1 b1 c1"
                                   << "x"
                                   << "";
    QTest::newRow("one row moves to the end") << "a1 b1 c1 d1"
                                              << "b1 c1 d1 a1"
                                              << ""
                                              << "";
    QTest::newRow("one row moves to the front") << "a1 b1 c1 d1"
                                                << "d1 a1 b1 c1"
                                                << ""
                                                << "";
    QTest::newRow("reversed and changed") << "a1 b1 c1 d1"
                                          << "d1 c2 b1 a2"
                                          << ""
                                          << "ac";
    QTest::newRow("all go, others come") << "a1 b1"
                                         << "x1 y1 z1"
                                         << "xyz"
                                         << "";
    QTest::newRow("from empty") << ""
                                << "a1 b1"
                                << "ab"
                                << "";
    QTest::newRow("to empty") << "a1 b1"
                              << ""
                              << ""
                              << "";
    QTest::newRow("mixed") << "a1 b1 c1 d1 e1"
                           << "e1 x1 c2 a1 y1"
                           << "xy"
                           << "c";
    QTest::newRow("a key held twice goes once") << "a1 a1 b1"
                                                << "b1 a1"
                                                << ""
                                                << "";
    QTest::newRow("a key given twice") << "a1 b1"
                                       << "a1 b1 a1"
                                       << "a"
                                       << "";
}

void ValueListModelTest::assignByKeyKeepsTheRowsThatStay()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, built);
    QFETCH(QString, redrawn);

    EntryListModel model;
    model.assignByKey(entries(before), [](const Entry &entry) { return entry.key; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ViewReplica view(model);

    QCOMPARE(model.assignByKey(entries(after), [](const Entry &entry) { return entry.key; }), before != after);

    QCOMPARE(model.values(), entries(after));
    QVERIFY(!view.reset);
    QCOMPARE(view.keys(), QString(after).remove(QRegularExpression(u"[0-9 ]"_s)));
    QCOMPARE(view.builtKeys(), built);
    std::sort(view.redrawn.begin(), view.redrawn.end());
    QCOMPARE(view.redrawn.join(QString()), redrawn);
}

QTEST_GUILESS_MAIN(ValueListModelTest)
#include "tst_valuelistmodel.moc"
