/*
 * Checks how a kanban workflow is read from JSON and which columns a card of a given status may be
 * dragged to. One group of tests feeds documents to the reader and expects either a VoderiError or
 * exact columns and moves. The others pin the built-in workflow, then compare the targets computed
 * from it and from a custom document. Text enters through workflow() and targets leave through
 * labels(), so the target tests compare what a user would read, in order.
 */
#include "api/kanban/KanbanWorkflow.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An exception from parsing or from reading reaches the caller alike. The refusal rows are
// well-formed JSON, so there it is the reader that refuses.
KanbanWorkflow workflow(const QByteArray &text)
{
    return KanbanWorkflow::fromJson(JSONValue::parse(text));
}

// Keeps the order of the columns, so a comparison of labels also checks their order.
QStringList labels(const QList<KanbanWorkflow::Column> &columns)
{
    QStringList labels;
    for (const auto &column : columns)
        labels.append(column.label);
    return labels;
}

} // namespace

class KanbanWorkflowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a test with its rows by the _data suffix, so both must be renamed together.
    void readerRefusals_data();
    void readerRefusals();
    void readerDefaults();
    void standardWorkflow();
    void standardTargets_data();
    void standardTargets();
    void customTargets_data();
    void customTargets();
};

void KanbanWorkflowTest::readerRefusals_data()
{
    QTest::addColumn<QByteArray>("document");
    // The column here is valid, which leaves the absent "manual" as the reason for the refusal. An
    // empty object is enough to satisfy that rule, as the later rows use it.
    QTest::newRow("no manual") << QByteArray(R"({"columns":[{"key":"todo","label":"To do"}]})");
    QTest::newRow("manual an array") << QByteArray(R"({"columns":[],"manual":[]})");
    QTest::newRow("no columns") << QByteArray(R"({"manual":{}})");
    QTest::newRow("columns an object") << QByteArray(R"({"columns":{},"manual":{}})");
    QTest::newRow("column without label") << QByteArray(R"({"columns":[{"key":"todo"}],"manual":{}})");
    QTest::newRow("label of another kind") << QByteArray(R"({"columns":[{"key":"todo","label":1}],"manual":{}})");
    // An empty key is refused, while an empty label is accepted, as readerDefaults() shows.
    QTest::newRow("empty key") << QByteArray(R"({"columns":[{"key":"","label":"x"}],"manual":{}})");
    QTest::newRow("column not an object") << QByteArray(R"({"columns":["todo"],"manual":{}})");
    // The two labels differ, so the shared key alone makes the document invalid.
    QTest::newRow("repeated key") << QByteArray(
        R"({"columns":[{"key":"todo","label":"A"},{"key":"todo","label":"B"}],"manual":{}})");
    QTest::newRow("not an object") << QByteArray("null");
}

void KanbanWorkflowTest::readerRefusals()
{
    QFETCH(QByteArray, document);
    QVERIFY_THROWS_EXCEPTION(VoderiError, workflow(document));
}

void KanbanWorkflowTest::readerDefaults()
{
    const KanbanWorkflow read = workflow(R"({"columns":[
            {"key":"todo","label":"","drag_target":"true"},{"key":"done","label":"Done","drag_target":true}],
        "manual":{"todo":"done","done":["todo",1,null,"elsewhere"],"nowhere":[]}})");
    QCOMPARE(
        read.columns, (QList<KanbanWorkflow::Column>{{u"todo"_s, QString(), false}, {u"done"_s, u"Done"_s, true}}));
    // Moves are not checked against the columns: "elsewhere" stays as a target and "nowhere" as a
    // source, though neither has a column.
    QCOMPARE(read.moves,
        (QHash<QString, QSet<QString>>{{u"todo"_s, {}}, {u"done"_s, {u"todo"_s, u"elsewhere"_s}}, {u"nowhere"_s, {}}}));

    // Both columns are marked as drag targets, so the empty results come from the missing moves
    // alone.
    const KanbanWorkflow noMoves = workflow(R"({"columns":[{"key":"todo","label":"To do","drag_target":true},
        {"key":"done","label":"Done","drag_target":true}],"manual":{}})");
    QVERIFY(noMoves.targets(u"todo"_s).isEmpty());
    QVERIFY(noMoves.targets(u"done"_s).isEmpty());
}

void KanbanWorkflowTest::standardWorkflow()
{
    const KanbanWorkflow &standard = KanbanWorkflow::standard();
    // The third value is the drag target mark. Scheduled, running and review are unmarked, and no
    // set of moves below contains them either.
    const QList<KanbanWorkflow::Column> columns{{u"triage"_s, u"Triage"_s, true}, {u"todo"_s, u"To do"_s, true},
        {u"scheduled"_s, u"Scheduled"_s, false}, {u"ready"_s, u"Ready"_s, true}, {u"running"_s, u"Running"_s, false},
        {u"blocked"_s, u"Blocked"_s, true}, {u"review"_s, u"Review"_s, false}, {u"done"_s, u"Done"_s, true}};
    QCOMPARE(standard.columns, columns);
    // "archived" has moves but no column above, so a status can be a source without being shown as
    // a column.
    const QHash<QString, QSet<QString>> moves{
        {u"triage"_s, {u"todo"_s, u"ready"_s}},
        {u"todo"_s, {u"triage"_s, u"ready"_s}},
        {u"scheduled"_s, {u"triage"_s, u"todo"_s, u"ready"_s}},
        {u"ready"_s, {u"triage"_s, u"todo"_s, u"blocked"_s, u"done"_s}},
        {u"running"_s, {u"triage"_s, u"todo"_s, u"ready"_s, u"blocked"_s, u"done"_s}},
        {u"blocked"_s, {u"triage"_s, u"todo"_s, u"ready"_s, u"done"_s}},
        {u"review"_s, {u"triage"_s, u"todo"_s, u"ready"_s, u"done"_s}},
        {u"done"_s, {u"triage"_s, u"todo"_s, u"ready"_s}},
        {u"archived"_s, {u"triage"_s, u"todo"_s, u"ready"_s}},
    };
    QCOMPARE(standard.moves, moves);
    // Compares addresses, not contents: repeated calls must return the same object.
    QCOMPARE(&KanbanWorkflow::standard(), &standard);
}

void KanbanWorkflowTest::standardTargets_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("targets");
    QTest::newRow("triage") << "triage" << QStringList{"To do", "Ready"};
    QTest::newRow("todo") << "todo" << QStringList{"Triage", "Ready"};
    QTest::newRow("scheduled") << "scheduled" << QStringList{"Triage", "To do", "Ready"};
    QTest::newRow("ready") << "ready" << QStringList{"Triage", "To do", "Blocked", "Done"};
    QTest::newRow("running") << "running" << QStringList{"Triage", "To do", "Ready", "Blocked", "Done"};
    QTest::newRow("blocked") << "blocked" << QStringList{"Triage", "To do", "Ready", "Done"};
    QTest::newRow("review") << "review" << QStringList{"Triage", "To do", "Ready", "Done"};
    QTest::newRow("done") << "done" << QStringList{"Triage", "To do", "Ready"};
    QTest::newRow("archived") << "archived" << QStringList{"Triage", "To do", "Ready"};
    // A status that matches no key gives an empty list, not an error. Lookup is by exact key, so
    // the label "Ready" finds nothing where "ready" has four targets.
    QTest::newRow("unknown") << "someday" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("case matters") << "Ready" << QStringList();
}

void KanbanWorkflowTest::standardTargets()
{
    QFETCH(QString, status);
    QFETCH(QStringList, targets);
    QCOMPARE(labels(KanbanWorkflow::standard().targets(status)), targets);
}

void KanbanWorkflowTest::customTargets_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("targets");
    // "ready" moves to review, done, blocked, archived and itself. Review and archived are left
    // out despite their marks, and what remains follows the columns: blocked (Later), then done
    // (Finished).
    QTest::newRow("review is never a target") << "ready" << QStringList{"Later", "Finished"};
    QTest::newRow("not its own column") << "todo" << QStringList{"Inbox", "Finished"};
    QTest::newRow("column order, not move order") << "done" << QStringList{"Inbox", "Later", "Go"};
    // "inbox" is no column key here, but its moves are still looked up. Its one target, "ready",
    // is not marked, so nothing is left.
    QTest::newRow("marked columns only") << "inbox" << QStringList();
    QTest::newRow("status without moves") << "elsewhere" << QStringList();
}

void KanbanWorkflowTest::customTargets()
{
    QFETCH(QString, status);
    QFETCH(QStringList, targets);
    // Lanes relabelled and reordered; "review" and "archived" are move targets here, "triage"
    // is not.
    const KanbanWorkflow custom = workflow(R"({"columns":[
            {"key":"triage","label":"Inbox","drag_target":true},
            {"key":"blocked","label":"Later","drag_target":true},
            {"key":"review","label":"Check","drag_target":true},
            {"key":"todo","label":"Go","drag_target":true},
            {"key":"archived","label":"Gone","drag_target":true},
            {"key":"done","label":"Finished","drag_target":true},
            {"key":"ready","label":"Waiting","drag_target":false}],
        "manual":{"ready":["review","done","blocked","archived","ready"],
                  "todo":["todo","triage","done"],
                  "done":["todo","blocked","triage","review"],
                  "inbox":["ready"]}})");
    QCOMPARE(labels(custom.targets(status)), targets);
}

// The include after this line is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(KanbanWorkflowTest)
#include "tst_kanbanworkflow.moc"
