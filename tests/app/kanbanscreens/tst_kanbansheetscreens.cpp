// The task detail and the task editor on the Tasks screen against voderi-sim, driven by objectName
// on a seed whose texts hold markup: a task opens with its runs and comments, a comment is posted,
// the task is archived from the detail's move menu, and tasks are created (a retry keeps its
// idempotency key) and edited.
#include "KanbanScreenFixture.h"
#include "RichTextWalk.h"

#include <QQuickStyle>

using namespace Qt::StringLiterals;
using namespace QuickTestSupport;

namespace {

QString textOf(const QString &name)
{
    QQuickItem *item = findItem(name);
    return item ? item->property("text").toString() : u"(missing)"_s;
}

void type(const QString &name, const QString &text)
{
    QQuickItem *item = findItem(name);
    QVERIFY2(item, qPrintable(name));
    item->setProperty("text", text);
}

} // namespace

class KanbanSheetScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }
    void cleanup()
    {
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void detailShowsRunsAndCommentsPostsOneAndArchives();
    void editorCreatesWithOneKeyPerDraftAndEdits();
};

void KanbanSheetScreensTest::detailShowsRunsAndCommentsPostsOneAndArchives()
{
    KanbanScreenFixture fixture;
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    task->comments = JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, fixture.markup}, {u"body"_s, fixture.markup}}};
    task->runs = JSONArray{JSONObject{{u"id"_s, 1}, {u"outcome"_s, u"failed"_s}, {u"error"_s, fixture.markup}},
        JSONObject{{u"id"_s, 2}, {u"profile"_s, u"coder"_s}, {u"outcome"_s, u"running"_s}}};
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.0"_s) && isShown(u"kanban.detail.run.1"_s); }));
    QVERIFY(!isShown(u"kanban.detail.loading"_s));
    QCOMPARE(textOf(u"kanban.detail.title"_s), u"Plan "_s + fixture.markup);
    QCOMPARE(textOf(u"kanban.detail.status.value"_s), u"Triage"_s);
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // A comment goes trimmed, empties the composer and shows once the detail is read again.
    QVERIFY(!findItem(u"kanban.detail.post"_s)->isEnabled());
    type(u"kanban.detail.comment"_s, u"  Looks good \n"_s);
    QVERIFY(findItem(u"kanban.detail.post"_s)->isEnabled());
    fixture.clickItem(u"kanban.detail.post"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.1"_s); }));
    QCOMPARE(textOf(u"kanban.detail.comment"_s), QString());
    const QList<HttpRequest> posts = fixture.sim.sim->requestsTo("POST", "/api/plugins/kanban/tasks/t1/comments");
    QCOMPARE(posts.size(), qsizetype(1));
    QCOMPARE(JSONValue::parse(posts.first().body)[u"body"].string().value_or(QString()), u"Looks good"_s);

    // "Archive" in the move menu opens the move sheet over the detail; the archive reloads it.
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.archived"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.move.confirm"_s), u"Archive"_s);
    const int reads = fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/tasks/t1");
    fixture.clickItem(u"kanban.move.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.move.confirm"_s); }));
    QVERIFY(spinUntil([&] { return textOf(u"kanban.detail.status.value"_s) == u"Archived"_s; }));
    QVERIFY(fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/tasks/t1") > reads);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanSheetScreensTest::editorCreatesWithOneKeyPerDraftAndEdits()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.create"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.editor.heading"_s), u"New task"_s);
    QVERIFY(!findItem(u"kanban.editor.confirm"_s)->isEnabled());
    type(u"kanban.editor.title"_s, u"Ship "_s + fixture.markup);
    QVERIFY(findItem(u"kanban.editor.confirm"_s)->isEnabled());

    // The first create fails; the retry of the same draft sends the same key and lands.
    fixture.sim.sim->injectFault(
        SimFault::withStatus(500, R"({"detail": "down"})"), 1, u"api/plugins/kanban/tasks"_s, "POST");
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.error"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    QStringList keys;
    for (const HttpRequest &request : fixture.sim.sim->requestsTo("POST", "/api/plugins/kanban/tasks"))
        keys.append(JSONValue::parse(request.body)[u"idempotency_key"].string().value_or(QString()));
    QCOMPARE(keys.size(), qsizetype(2));
    QCOMPARE(keys[0], keys[1]);
    QVERIFY(spinUntil([&] { return fixture.lanes().first().split(u',').size() == 2; }));

    // An edit starts from the task and sends the changed draft.
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(
        spinUntil([] { return findItem(u"kanban.detail.edit"_s) && findItem(u"kanban.detail.edit"_s)->isEnabled(); }));
    fixture.clickItem(u"kanban.detail.edit"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.editor.heading"_s), u"Edit task"_s);
    QCOMPARE(textOf(u"kanban.editor.title"_s), u"Plan "_s + fixture.markup);
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.editor.priority.increment"_s);
    QCOMPARE(textOf(u"kanban.editor.priority.value"_s), u"3"_s);
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    const QList<HttpRequest> edits = fixture.sim.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t1");
    QCOMPARE(edits.size(), qsizetype(1));
    QCOMPARE(JSONValue::parse(edits.first().body)[u"priority"].number().value_or(0), 3.0);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

QTEST_MAIN(KanbanSheetScreensTest)
#include "tst_kanbansheetscreens.moc"
