// The task detail's and the task editor's models against voderi-sim: what the detail shows, its
// polling on the test clock (only while active, skipped while a change runs), stale reloads
// dropped, comments trimmed or refused, and the editor's creation key over retries.
#include "RunTask.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "defaults/MemoryUserDefaults.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanTaskDetailModel.h"
#include "kanbanscreens/KanbanTaskEditorForm.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// t1 is blocked with a reason, three runs and two comments; t2 repeats its summary as its result and
// failed without a text; t3 is blocked without a reason; t4 has a reason but is no longer blocked.
constexpr auto seed = R"({"current": "launch", "boards": [{"slug": "launch", "name": "Launch", "tasks": [
    {"id": "t1", "title": "Plan", "status": "blocked", "assignee": "coder", "priority": 1200,
     "latest_summary": "Drafted", "result": "Two pages",
     "runs": [{"id": 1, "profile": "coder", "outcome": "failed", "error": ""},
              {"id": 2, "outcome": "blocked", "summary": "Needs keys"},
              {"id": 3, "profile": "Zed", "outcome": "running"}],
     "comments": [{"id": 1, "author": "ann", "body": "First"}, {"id": 2, "author": "bob", "body": "Second"}],
     "events": [{"kind": "blocked", "payload": {"reason": "Waiting for keys"}}]},
    {"id": "t2", "title": "Ship", "status": "review", "latest_summary": "Shipped", "result": "Shipped", "last_failure_error": ""},
    {"id": "t3", "title": "Wait", "status": "blocked", "assignee": "Zed"},
    {"id": "t4", "title": "Resume", "status": "ready",
     "events": [{"kind": "blocked", "payload": {"reason": "Old"}}]}]}]})";

// Where faults for the detail of t1 are injected.
const QString detailPath = u"api/plugins/kanban/tasks/t1"_s;

// Members are built from top to bottom and destroyed in reverse, so the store gets a finished
// client, and the detail model is gone before the store whose address it holds. Keep detail last.
struct SheetFixture : SimFixture
{
    std::shared_ptr<DashboardServer> client = server();
    KanbanWorkspace store{client, std::make_shared<MemoryUserDefaults>(), false};
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    KanbanTaskDetailModel detail;

    SheetFixture()
    {
        // The seed has to be in the simulator before the refresh, because boardTask reads the
        // store's columns and finds there only what the refresh fetched.
        sim->data().kanban = SimKanbanData::fromSeed(JSONValue::parse(seed));
        runTask(store.refresh(true, CancellationToken()));
        detail.setClock(clock);
        detail.setProfiles({AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt)});
        detail.setStore(&store);
    }

    // Searches the columns the store holds, not the simulator's data, so after rename it still
    // gives the old title until the store loads again. An id on no column gives a default-made
    // task instead of a failure.
    KanbanTask boardTask(const QString &id) const
    {
        for (const KanbanColumn &column : store.columns()) {
            for (const KanbanTask &task : column.tasks) {
                if (task.id == id)
                    return task;
            }
        }
        return {};
    }
    // Selects the task with the board's copy of it, which is what the model can show before its
    // own load. This alone sends no request; a test then calls setActive or reload.
    void open(const QString &id) { detail.setSelection(KanbanTaskSelection{u"launch"_s, boardTask(id)}); }
    // Counts the reads the simulator has received, which lets a test tell a reload that was
    // skipped from one that brought the same data.
    int detailReads(const QString &id = u"t1"_s) const
    {
        return sim->requestCount("GET", ("/api/plugins/kanban/tasks/" + id).toUtf8());
    }
    // Changes the simulator's task directly, without a request, so the new title reaches a model
    // only through a later load. The id must be one of the seed's, since the task found is
    // dereferenced at once.
    void rename(const QString &id, const QString &title)
    {
        sim->data().kanban.board(u"launch"_s)->task(id)->fields.insert(u"title"_s, title);
    }
};

// Writes each run as id, colon and profile name, with "!" and the error text added when hasError
// is set. An empty error thus stays visible: "1:Coder!" has one, "2:" has none.
QStringList runsShown(const QVariantList &runs)
{
    QStringList shown;
    for (const QVariant &run : runs) {
        const QVariantMap map = run.toMap();
        shown.append(map[u"id"_s].toString() + u':' + map[u"profileName"_s].toString()
            + (map[u"hasError"_s].toBool() ? u"!"_s + map[u"error"_s].toString() : QString()));
    }
    return shown;
}

} // namespace

// Each test function builds its own SheetFixture, so requests, faults and renames of one test or
// data row don't reach the next. The slots ending in _data supply the rows for the slot of the
// same name.
class KanbanTaskSheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and row. The fixed locale makes the grouping in "1,200"
    // independent of the machine's settings.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void detailShowsTheLoadedTask_data();
    void detailShowsTheLoadedTask();
    void detailLoadsOnlyWhileActiveAndPollsEveryFiveSeconds();
    void pollingSkipsItsReloadWhileAChangeRuns();
    void aStaleReloadIsDropped();
    void aFailedFirstLoadShowsTheBoardsTaskUntilARefresh();
    void commentsAreTrimmedAndBlankOnesRefused_data();
    void commentsAreTrimmedAndBlankOnesRefused();
    void aCreationRetryReusesItsKeyAndANewDraftGetsANewOne();
    void anEditStartsFromTheTaskAndSendsTheDraft();
};

void KanbanTaskSheetsTest::detailShowsTheLoadedTask_data()
{
    QTest::addColumn<QString>("task");
    // status | assignee | priority | block reason | summary | result | failure
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("runs");

    // Runs are expected newest first, the reverse of the seed. The id "coder" is shown by its
    // profile's name, "Zed" has no profile and stays as it is, run 2 names none, and run 1's empty
    // error still counts as an error.
    QTest::newRow("blocked with runs") << u"t1"_s
                                       << QStringList{u"Blocked"_s, u"Coder"_s, u"1,200"_s, u"Waiting for keys"_s,
                                              u"Drafted"_s, u"Two pages"_s, u"(none)"_s}
                                       << QStringList{u"3:Zed"_s, u"2:"_s, u"1:Coder!"_s};
    // The result equals the summary and is left empty so the text isn't shown twice. The empty
    // failure text must arrive as an empty string and not as null, which would read "(none)" here.
    QTest::newRow("result repeats the summary, empty failure")
        << u"t2"_s << QStringList{u"Review"_s, u"Unassigned"_s, u"0"_s, u"(none)"_s, u"Shipped"_s, QString(), QString()}
        << QStringList{};
    QTest::newRow("blocked without a reason")
        << u"t3"_s << QStringList{u"Blocked"_s, u"Zed"_s, u"0"_s, u"(none)"_s, QString(), QString(), u"(none)"_s}
        << QStringList{};
    // The blocked event is still in the task's history, but the status is ready, so the reason
    // must be null.
    QTest::newRow("reason of a task no longer blocked")
        << u"t4"_s << QStringList{u"Ready"_s, u"Unassigned"_s, u"0"_s, u"(none)"_s, QString(), QString(), u"(none)"_s}
        << QStringList{};
}

void KanbanTaskSheetsTest::detailShowsTheLoadedTask()
{
    QFETCH(QString, task);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, runs);
    SheetFixture fixture;
    fixture.open(task);
    fixture.detail.setActive(true);
    QVERIFY(spinUntil([&] { return fixture.detail.isLoaded(); }));
    // Keeps null apart from empty text: toString() gives an empty string for both, so null is
    // turned into "(none)" first.
    const auto optionalText = [](const QVariant &value) { return value.isNull() ? u"(none)"_s : value.toString(); };
    QCOMPARE((QStringList{fixture.detail.statusLabel(), fixture.detail.assigneeName(), fixture.detail.priorityText(),
                 optionalText(fixture.detail.blockReason()), fixture.detail.summary(), fixture.detail.result(),
                 optionalText(fixture.detail.failure())}),
        fields);
    QCOMPARE(runsShown(fixture.detail.runs()), runs);
}

void KanbanTaskSheetsTest::detailLoadsOnlyWhileActiveAndPollsEveryFiveSeconds()
{
    SheetFixture fixture;
    fixture.open(u"t1"_s);
    // An open but inactive detail already counts as loading. Its title comes from the board's
    // copy, and no read has been sent.
    QVERIFY(fixture.detail.isLoading());
    QCOMPARE(fixture.detail.title(), u"Plan"_s);
    QVERIFY(!fixture.detail.canChange());
    QCOMPARE(fixture.detailReads(), 0);

    fixture.detail.setActive(true);
    // The pending sleep shows that the first load is over and the poll is waiting on the clock, so
    // the advances below are measured from a known point.
    QVERIFY(spinUntil([&] { return fixture.detail.isLoaded() && fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.detailReads(), 1);
    QCOMPARE(fixture.detail.comments().size(), qsizetype(2));
    QVERIFY(fixture.detail.canChange());

    fixture.rename(u"t1"_s, u"Plan again"_s);
    fixture.clock->advance(4999ms);
    // Gives a reload that came too early the chance to be sent before the count is checked. At
    // 4999 ms the count must still be 1; one more millisecond completes the five seconds.
    QCoreApplication::processEvents();
    QCOMPARE(fixture.detailReads(), 1);
    fixture.clock->advance(1ms);
    QVERIFY(spinUntil([&] { return fixture.detail.title() == u"Plan again"_s; }));
    QCOMPARE(fixture.detailReads(), 2);

    // An inactive window stops the polling; an active one starts it again with a load at once.
    fixture.detail.setActive(false);
    // Waits until the poll has given up its sleep. The 20 seconds that follow would otherwise be
    // enough for another pass.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 0; }));
    fixture.clock->advance(20s);
    QCoreApplication::processEvents();
    QCOMPARE(fixture.detailReads(), 2);
    // The clock isn't advanced after this, so the third read can only come from the activation
    // itself.
    fixture.detail.setActive(true);
    QVERIFY(spinUntil([&] { return fixture.detailReads() == 3; }));
}

void KanbanTaskSheetsTest::pollingSkipsItsReloadWhileAChangeRuns()
{
    SheetFixture fixture;
    fixture.open(u"t1"_s);
    fixture.detail.setActive(true);
    QVERIFY(spinUntil([&] { return fixture.detail.isLoaded() && fixture.clock->pendingSleepCount() == 1; }));

    // A comment whose answer comes late keeps the store busy across a polling pass.
    fixture.sim->injectFault(SimFault::delay(600), 1, u"api/plugins/kanban/tasks/t1/comments"_s);
    fixture.detail.setComment(u"Later"_s);
    // Starts the post without waiting for its answer, so the checks below see the store while the
    // change is still under way.
    StartedTask<bool> posting(fixture.detail.postComment());
    QVERIFY(fixture.store.isMutating());
    QVERIFY(!fixture.detail.canChange());
    QVERIFY(!fixture.detail.canPost());
    fixture.clock->advance(5s);
    // A sleep pending again after the advance means the poll has come round and is waiting for its
    // next pass. The count of 1 then proves that this pass sent no read.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.detailReads(), 1);

    // The post reloads once it is through; the next pass reloads again.
    QVERIFY(posting.result());
    // One read from the first load and one from the post make 2; the skipped pass adds none. The
    // two seeded comments and the new one make 3.
    QCOMPARE(fixture.detailReads(), 2);
    QCOMPARE(fixture.detail.comments().size(), qsizetype(3));
    fixture.clock->advance(5s);
    QVERIFY(spinUntil([&] { return fixture.detailReads() == 3; }));
}

// The detail is not set active here, so no poll adds reads and the counts belong to the reloads
// the test starts itself.
void KanbanTaskSheetsTest::aStaleReloadIsDropped()
{
    SheetFixture fixture;
    fixture.open(u"t1"_s);
    // The first reload's answer, read before the rename, comes after the second one's.
    fixture.sim->injectFault(SimFault::delay(400), 1, detailPath);
    StartedTask<void> older(fixture.detail.reload(CancellationToken()));
    // Waits until the simulator has the first request, so that this one takes the delay and is
    // ahead of the rename and the second reload.
    QVERIFY(spinUntil([&] { return fixture.detailReads() == 1; }));
    fixture.rename(u"t1"_s, u"Plan again"_s);
    runTask(fixture.detail.reload(CancellationToken()));
    QCOMPARE(fixture.detail.title(), u"Plan again"_s);
    // Waits for the late answer to come in; without this the last comparison would run before
    // there was anything to drop.
    older.result();
    QCOMPARE(fixture.detail.title(), u"Plan again"_s);

    // A newer failure is not overwritten by an older success either.
    fixture.rename(u"t1"_s, u"Plan once more"_s);
    fixture.sim->injectFault(SimFault::delay(400), 1, detailPath);
    StartedTask<void> olderSuccess(fixture.detail.reload(CancellationToken()));
    // Two reads were made above, so the third is this delayed one. The 500 is injected only after
    // it has arrived, and therefore falls on the fourth.
    QVERIFY(spinUntil([&] { return fixture.detailReads() == 3; }));
    fixture.sim->injectFault(SimFault::withStatus(500, R"({"detail": "down"})"), 1, detailPath);
    runTask(fixture.detail.reload(CancellationToken()));
    QVERIFY(fixture.detail.loadError());
    olderSuccess.result();
    QVERIFY(fixture.detail.loadError());
    // The title is still the one from the last accepted load: the failure left it alone, and "Plan
    // once more" came with the dropped answer.
    QCOMPARE(fixture.detail.title(), u"Plan again"_s);
}

void KanbanTaskSheetsTest::aFailedFirstLoadShowsTheBoardsTaskUntilARefresh()
{
    SheetFixture fixture;
    fixture.open(u"t1"_s);
    // Gives the two sources different titles: "Plan" can only be the board's copy, "Plan again"
    // only a loaded detail.
    fixture.rename(u"t1"_s, u"Plan again"_s);
    fixture.sim->injectFault(SimFault::withStatus(500, R"({"detail": "down"})"), 1, detailPath);
    runTask(fixture.detail.reload(CancellationToken()));
    QVERIFY(!fixture.detail.isLoading());
    QVERIFY(!fixture.detail.message().isNull());
    QCOMPARE(fixture.detail.title(), u"Plan"_s);
    // The board's copy is enough to show but not to change, even though loading has ended.
    QVERIFY(!fixture.detail.canChange());

    // The load message stands before the store's error.
    fixture.store.setError(u"Board failed"_s);
    QCOMPARE(fixture.detail.message().toString(), *fixture.detail.loadError());
    // The fault covered one request, so this reload succeeds. It clears the load error, and the
    // store's error behind it comes into view.
    runTask(fixture.detail.reload(CancellationToken()));
    QCOMPARE(fixture.detail.title(), u"Plan again"_s);
    QCOMPARE(fixture.detail.message().toString(), u"Board failed"_s);
}

void KanbanTaskSheetsTest::commentsAreTrimmedAndBlankOnesRefused_data()
{
    // An empty "sent" marks a row whose comment must be refused.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");

    QTest::newRow("spaces around") << u"  Looks good \n"_s << u"Looks good"_s;
    // The body travels as plain text: tags and entities must be neither escaped nor removed.
    QTest::newRow("markup kept") << u"<b>Q&A</b> &amp;"_s << u"<b>Q&A</b> &amp;"_s;
    QTest::newRow("blank") << u" \n\t "_s << QString();
}

void KanbanTaskSheetsTest::commentsAreTrimmedAndBlankOnesRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    SheetFixture fixture;
    fixture.open(u"t1"_s);
    // Loads the task first, so that canPost below depends on the typed text alone.
    runTask(fixture.detail.reload(CancellationToken()));
    fixture.detail.setComment(typed);
    QCOMPARE(fixture.detail.canPost(), !sent.isEmpty());
    QCOMPARE(runTask(fixture.detail.postComment()), !sent.isEmpty());
    const QList<HttpRequest> posts = fixture.sim->requestsTo("POST", "/api/plugins/kanban/tasks/t1/comments");
    if (sent.isEmpty()) {
        QVERIFY(posts.isEmpty());
        // A refused comment stays in the field as typed, spaces included, while a posted one
        // clears it.
        QCOMPARE(fixture.detail.comment(), typed);
        return;
    }
    QCOMPARE(posts.size(), qsizetype(1));
    QCOMPARE(JSONValue::parse(posts.first().body)[u"body"].string().value_or(QString()), sent);
    QCOMPARE(fixture.detail.comment(), QString());
    const QVariantList comments = fixture.detail.comments();
    QCOMPARE(comments.size(), qsizetype(3));
    QCOMPARE(comments.last().toMap()[u"body"_s].toString(), sent);
}

void KanbanTaskSheetsTest::aCreationRetryReusesItsKeyAndANewDraftGetsANewOne()
{
    SheetFixture fixture;
    KanbanTaskEditorForm editor;
    editor.setStore(&fixture.store);
    // A request without a task makes the editor create one; the edit test below passes a task
    // instead.
    editor.setRequest(KanbanEditorRequest{u"launch"_s, std::nullopt});
    fixture.store.setError(u"Board failed"_s);
    // Preparing the editor also clears an error left in the store, so an old message doesn't show
    // up in a new draft.
    editor.prepare();
    QVERIFY(!fixture.store.error());
    QVERIFY(!editor.canConfirm());
    editor.setTitle(u" \n "_s);
    QVERIFY(!editor.canConfirm());
    editor.setTitle(u"Write notes"_s);
    QVERIFY(editor.canConfirm());

    // Lists the key of each creation request in the order received. A missing key becomes an empty
    // string, which the last check of this test rules out.
    const auto keys = [&] {
        QStringList keys;
        for (const HttpRequest &request : fixture.sim->requestsTo("POST", "/api/plugins/kanban/tasks"))
            keys.append(JSONValue::parse(request.body)[u"idempotency_key"].string().value_or(QString()));
        return keys;
    };
    // Covers the next two POSTs, so the first two saves fail and the third goes through.
    fixture.sim->injectFault(
        SimFault::withStatus(500, R"({"detail": "down"})"), 2, u"api/plugins/kanban/tasks"_s, "POST");
    QVERIFY(!runTask(editor.save()));
    QVERIFY(fixture.store.error());
    QVERIFY(!runTask(editor.save()));
    // Changing the body makes a different draft, so the third save needs a new key; reusing the
    // old one would present it as a retry of the first.
    editor.setBody(u"Both pages"_s);
    QVERIFY(runTask(editor.save()));
    const QStringList sent = keys();
    QCOMPARE(sent.size(), qsizetype(3));
    QCOMPARE(sent[0], sent[1]);
    QVERIFY(sent[2] != sent[1]);
    // Two missing keys would also be equal, so the match above only counts if the key has text.
    QVERIFY(!sent[0].isEmpty());
}

void KanbanTaskSheetsTest::anEditStartsFromTheTaskAndSendsTheDraft()
{
    SheetFixture fixture;
    KanbanTaskEditorForm editor;
    editor.setProfiles({AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt)});
    editor.setStore(&fixture.store);
    // The assignee of t3, "Zed", has no profile, so the picker can only know the name from the
    // board.
    editor.setRequest(KanbanEditorRequest{u"launch"_s, fixture.boardTask(u"t3"_s)});
    editor.prepare();
    QCOMPARE(editor.heading(), u"Edit task"_s);
    QCOMPARE(editor.title(), u"Wait"_s);
    QCOMPARE(editor.assignee(), u"Zed"_s);
    QStringList rows;
    for (const QVariant &row : editor.pickerRows())
        rows.append(row.toMap()[u"name"_s].toString());
    // The board's own assignees come in too; a profile's id shows as its name.
    QCOMPARE(rows.first(), u"Unassigned"_s);
    QCOMPARE(rows.count(u"Coder"_s), qsizetype(1));
    QCOMPARE(rows.count(u"Zed"_s), qsizetype(1));
    QCOMPARE(rows.value(editor.assigneeRow()), u"Zed"_s);
    editor.setTitle(u"Edited"_s);
    // Preparing again for the same request must not put the task's title back over what was typed.
    editor.prepare();
    QCOMPARE(editor.title(), u"Edited"_s);

    editor.setAssignee(QString());
    editor.setPriority(-2);
    QCOMPARE(editor.priorityText(), u"-2"_s);
    QVERIFY(runTask(editor.save()));
    const QList<HttpRequest> edits = fixture.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t3");
    QCOMPARE(edits.size(), qsizetype(1));
    const JSONValue sent = JSONValue::parse(edits.first().body);
    QCOMPARE(sent[u"title"].string().value_or(QString()), u"Edited"_s);
    // Removing the assignee must send an empty string. If the field were left out, the fallback
    // "(none)" would appear and the comparison would fail.
    QCOMPARE(sent[u"assignee"].string().value_or(u"(none)"_s), QString());
    // The test makes no refresh of its own, so the new title shows that the save also brought the
    // store's board up to date.
    QCOMPARE(fixture.boardTask(u"t3"_s).title, u"Edited"_s);
}

QTEST_GUILESS_MAIN(KanbanTaskSheetsTest)
#include "tst_kanbantasksheets.moc"
