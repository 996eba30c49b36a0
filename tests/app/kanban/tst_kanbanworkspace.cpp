// The kanban store against voderi-sim: which board it shows, the plugin missing, the workflow's
// fallback, single-flight reads and stale snapshots (counted in requests), polling on the test
// clock, the mutation wrapper's messages and preview mode, which sends nothing.
#include "RunTask.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "api/kanban/KanbanTaskDetail.h"
#include "defaults/MemoryUserDefaults.h"
#include "kanban/KanbanWorkspace.h"
#include "text/UuidText.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Three boards; "launch" is current. "ops" names assignees that its tasks do not, and a task
// assigned to a bot its list lacks.
constexpr auto kanbanSeed = R"({"current": "launch", "boards": [
    {"slug": "launch", "name": "Launch", "tasks": [
        {"id": "t1", "title": "Plan", "status": "ready", "assignee": "coder", "priority": 2},
        {"id": "t2", "title": "Ship", "status": "todo"},
        {"id": "t3", "title": "Run", "status": "running", "assignee": "writer"}]},
    {"slug": "ops", "name": "Ops", "tasks": [
        {"id": "o1", "title": "Rotate keys", "status": "triage", "assignee": "Zed"},
        {"id": "o2", "title": "Renew", "status": "blocked", "assignee": "coder"}]},
    {"slug": "empty", "display_name": "Empty", "tasks": []}]})";

// Expected at the end of a message when the server may have carried out the change although the
// call failed. The leading newline is part of the comparison.
const QString warning = u"\nThe change may have been saved. Check the refreshed task before submitting again."_s;

// A store that is not in preview mode, wired to the simulator. Nothing is read until a test calls
// refresh() or poll(), so request counts start at zero. The helpers look at the two ends
// separately: the requests as the simulator received them, and the columns as the store shows
// them.
struct StoreFixture : SimFixture
{
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<DashboardServer> client = server();
    std::unique_ptr<KanbanWorkspace> store;

    // The seed goes into the simulator before the store exists, so even the first read sees it.
    explicit StoreFixture(const char *seed = kanbanSeed)
    {
        sim->data().kanban = SimKanbanData::fromSeed(JSONValue::parse(seed));
        store = std::make_unique<KanbanWorkspace>(client, defaults, false);
    }

    // The key is derived from the connection's id, so the remembered board belongs to one
    // connection.
    QString preferenceKey() const { return KanbanWorkspace::preferenceKey(client->connection().id); }
    // The directory of boards ("boards") and the content of one board ("board") are separate
    // requests and are counted separately. Counts add up over a test unless it calls
    // clearRequests().
    int directoryReads() const { return sim->requestCount("GET", "/api/plugins/kanban/boards"); }
    int workflowReads() const { return sim->requestCount("GET", "/api/plugins/kanban/workflow"); }
    int boardReads() const { return sim->requestCount("GET", "/api/plugins/kanban/board"); }
    // The board named by each board read, in the order of the requests. This shows which board was
    // asked for, where boardReads() only shows how often.
    QStringList boardsRead() const
    {
        QStringList boards;
        for (const HttpRequest &request : sim->requestsTo("GET", "/api/plugins/kanban/board"))
            boards.append(request.query.queryItemValue(u"board"_s, QUrl::FullyDecoded));
        return boards;
    }
    // Counts every request to the plugin that is not a GET, whatever its path, so a write to an
    // unexpected address is noticed too.
    int writes() const
    {
        int count = 0;
        for (const HttpRequest &request : sim->requests()) {
            if (request.method != "GET" && request.path.startsWith("/api/plugins/kanban/"))
                ++count;
        }
        return count;
    }
    // Keeps the order shown. An unknown column gives an empty list, the same as a column without
    // tasks.
    QStringList taskIDs(const QString &column) const
    {
        QStringList ids;
        for (const KanbanColumn &shown : store->columns()) {
            if (shown.id == column) {
                for (const KanbanTask &task : shown.tasks)
                    ids.append(task.id);
            }
        }
        return ids;
    }
    KanbanTask task(const QString &id) const
    {
        for (const KanbanColumn &column : store->columns()) {
            for (const KanbanTask &task : column.tasks) {
                if (task.id == id)
                    return task;
            }
        }
        KanbanTask missing;
        missing.id = id;
        missing.status = u"todo"_s;
        return missing;
    }
    // With false this is what polling does, with true what a user's refresh does. It returns only
    // when the refresh has finished.
    void refresh(bool explicitly) { runTask(store->refresh(explicitly, CancellationToken())); }
    // Works on the "launch" board only. The task is looked up before the mutation starts and
    // captured by value, so the operation does not depend on locals of this method. The result is
    // that of mutate(): false when the change failed or was refused.
    bool move(const QString &taskID, const QString &status, const QString &note = {})
    {
        KanbanWorkspace *workspace = store.get();
        const KanbanTask moved = task(taskID);
        return runTask(workspace->mutate(u"launch"_s,
            [workspace, moved, status, note] { return workspace->moveTask(moved, u"launch"_s, status, note); }));
    }
};

// The body follows from the title: draft("Edited") carries "Body of Edited". Without an assignee
// the field is a null string, which previewChangesInMemory() expects to read back as no assignee
// at all.
KanbanTaskDraft draft(const QString &title, const QString &assignee = {}, qint64 priority = 0)
{
    return KanbanTaskDraft{title, u"Body of "_s + title, assignee, priority};
}

} // namespace

class KanbanWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesTheBoardToShow_data();
    void choosesTheBoardToShow();
    void directoryWithoutBoards();
    void pluginMissingEndsPolling();
    void workflowFallsBackToStandard();
    void serverFailureOfTheDirectory();
    void failedWorkflowShowsTheBoard_data();
    void failedWorkflowShowsTheBoard();
    void failedWorkflowChangesTheBoardsAtOnce();
    void concurrentReadsJoin();
    void staleSnapshotIsDropped();
    void assigneesAreDistinctAndOrdered();
    void choosingABoard();
    void pollsEveryFiveSecondsUntilCancelled();
    void mutationMessages_data();
    void mutationMessages();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void secondMutationIsRefused();
    void failedMutationKeepsItsMessageAfterTheRefresh();
    void movedTaskLandsAfterTheServersAnswer();
    void previewSendsNothing();
    void previewChangesInMemory();
    void previewComments();
};

// The order of choice is the remembered board, then the server's current one, then the first
// listed. In the last row neither "OPS" nor "Launch" matches an id, so "launch" is shown because
// it is first, not because its letters agree.
void KanbanWorkspaceTest::choosesTheBoardToShow_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("shown");

    QTest::newRow("remembered over current") << u"ops"_s << u"launch"_s << u"ops"_s;
    QTest::newRow("remembered gone: current") << u"gone"_s << u"empty"_s << u"empty"_s;
    QTest::newRow("nothing remembered: current") << QString() << u"empty"_s << u"empty"_s;
    QTest::newRow("current gone: first") << QString() << u"gone"_s << u"launch"_s;
    QTest::newRow("ids compare exactly") << u"OPS"_s << u"Launch"_s << u"launch"_s;
}

void KanbanWorkspaceTest::choosesTheBoardToShow()
{
    QFETCH(QString, remembered);
    QFETCH(QString, current);
    QFETCH(QString, shown);
    StoreFixture fixture;
    fixture.sim->data().kanban.current = current;
    // A null string stands for no stored preference, so the key is then left unset rather than set
    // to an empty value.
    if (!remembered.isNull())
        fixture.defaults->setValue(fixture.preferenceKey(), remembered);

    fixture.refresh(false);

    QCOMPARE(fixture.store->selectedBoardID(), shown);
    QVERIFY(fixture.store->hasDirectory());
    QVERIFY(fixture.store->hasSnapshot());
    // Exactly one board is read: the choice is made before the first board request, not corrected
    // after it.
    QCOMPARE(fixture.boardsRead(), QStringList{shown});
    QCOMPARE(fixture.directoryReads(), 1);
    QCOMPARE(fixture.workflowReads(), 1);
    // The choice of a directory read is not remembered.
    QCOMPARE(fixture.defaults->value(fixture.preferenceKey()), remembered.isNull() ? QVariant() : QVariant(remembered));

    // Polling reads only the board while boards are known; an explicit refresh reads all again.
    fixture.refresh(false);
    // The counts run on from the first refresh. The second adds a board read only, giving 1
    // directory and 2 board reads. The explicit one adds one of each, giving 2, 2 and 3.
    QCOMPARE(fixture.directoryReads(), 1);
    QCOMPARE(fixture.boardReads(), 2);
    fixture.refresh(true);
    QCOMPARE(fixture.directoryReads(), 2);
    QCOMPARE(fixture.workflowReads(), 2);
    QCOMPARE(fixture.boardReads(), 3);
}

// An empty list is a valid answer and not a failure: the directory counts as known and the
// workflow is still read, but with no board selected there is nothing to ask a board read for.
void KanbanWorkspaceTest::directoryWithoutBoards()
{
    StoreFixture fixture(R"({"boards": []})");

    fixture.refresh(false);

    QVERIFY(fixture.store->hasDirectory());
    QCOMPARE(fixture.store->selectedBoardID(), std::nullopt);
    QVERIFY(fixture.store->columns().isEmpty());
    QCOMPARE(fixture.workflowReads(), 1);
    QCOMPARE(fixture.boardReads(), 0);
}

void KanbanWorkspaceTest::pluginMissingEndsPolling()
{
    StoreFixture fixture;
    // Set beforehand to show that a missing plugin is a state of its own: it neither replaces nor
    // clears the message already there.
    fixture.store->setError(u"Earlier failure"_s);
    fixture.sim->data().kanban.installed = false;
    TestClock clock;
    // The clock lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // default one would delete a local variable.
    const auto testClock = std::shared_ptr<Clock>(&clock, [](Clock *) {});

    // Nothing cancels this poll and nobody advances the clock, so it can only come back if the
    // loop ends by itself on finding the plugin missing. The sleep count of 0 below confirms that
    // no further round is waiting.
    runTask(fixture.store->poll(testClock, CancellationToken()));

    QVERIFY(fixture.store->isUnavailable());
    QCOMPARE(fixture.store->error(), u"Earlier failure"_s);
    QVERIFY(!fixture.store->hasDirectory());
    QCOMPARE(clock.pendingSleepCount(), 0);
    QCOMPARE(fixture.boardReads(), 0);

    // Back again: "Check again" reads everything and clears the state.
    fixture.sim->data().kanban.installed = true;
    fixture.refresh(true);
    QVERIFY(!fixture.store->isUnavailable());
    QCOMPARE(fixture.store->error(), std::nullopt);
    QVERIFY(fixture.store->hasSnapshot());
}

void KanbanWorkspaceTest::workflowFallsBackToStandard()
{
    StoreFixture fixture;
    // A workflow with a single column is loaded first. Without it, the later comparison with the
    // standard one would also pass if the store had never replaced anything.
    fixture.sim->data().kanban.workflow = JSONValue::parse(R"({"columns": [
        {"key": "triage", "label": "Inbox", "drag_target": true}], "manual": {}})");
    fixture.refresh(true);
    QCOMPARE(fixture.store->workflow().columns.size(), 1);

    // A server without a workflow is not an error: the standard one takes over and no message is
    // left. A workflow read that fails is treated differently, see failedWorkflowShowsTheBoard().
    fixture.sim->data().kanban.hasWorkflow = false;
    fixture.refresh(true);

    QCOMPARE(fixture.store->workflow(), KanbanWorkflow::standard());
    QCOMPARE(fixture.store->error(), std::nullopt);
    QVERIFY(!fixture.store->isUnavailable());
    QVERIFY(fixture.store->hasSnapshot());
}

void KanbanWorkspaceTest::serverFailureOfTheDirectory()
{
    StoreFixture fixture;
    // The fault applies to one request only. The message joins the status and the "detail" of the
    // reply. Without a directory no board is chosen, so no board read follows.
    fixture.sim->injectFault(SimFault::withStatus(500, R"({"detail": "boom"})"), 1, u"api/plugins/kanban/boards"_s);

    fixture.refresh(true);

    QCOMPARE(fixture.store->error(), u"Voderi (500): boom"_s);
    QVERIFY(!fixture.store->isUnavailable());
    QVERIFY(!fixture.store->hasDirectory());
    QCOMPARE(fixture.boardReads(), 0);
}

void KanbanWorkspaceTest::failedWorkflowShowsTheBoard_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");
    // The two rows fail at different points: one by its status, the other with status 200 and a
    // document whose "columns" is a number instead of a list.
    QTest::newRow("500") << QByteArray("500") << QByteArray(R"({"detail": "boom"})") << u"Voderi (500): boom"_s;
    QTest::newRow("unparsable") << QByteArray("200") << QByteArray(R"({"columns": 5})")
                                << u"Voderi returned an unexpected response."_s;
}

void KanbanWorkspaceTest::failedWorkflowShowsTheBoard()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    StoreFixture fixture;
    fixture.sim->injectFault(SimFault::withStatus(status.toInt(), document), 1, u"api/plugins/kanban/workflow"_s);
    // Counts changes of the error rather than reading its text, because the message need not still
    // be there when the refresh returns.
    QSignalSpy errors(fixture.store.get(), &KanbanWorkspace::errorChanged);

    // The first load: the board is read on the standard workflow, and the failure was told.
    fixture.refresh(false);

    QCOMPARE(errors.size(), 2);
    QCOMPARE(fixture.store->selectedBoardID(), u"launch"_s);
    QCOMPARE(fixture.store->workflow(), KanbanWorkflow::standard());
    QVERIFY(fixture.store->hasSnapshot());
    QVERIFY(!fixture.store->isUnavailable());
    QCOMPARE(fixture.boardsRead(), QStringList{u"launch"_s});

    // An explicit refresh that meets it shows it, keeps the last known workflow and reads no board.
    fixture.sim->data().kanban.workflow = JSONValue::parse(R"({"columns": [
        {"key": "triage", "label": "Inbox", "drag_target": true}], "manual": {}})");
    // This refresh succeeds and makes the one-column workflow the last known one, which the
    // failure after it must not replace with the standard workflow.
    fixture.refresh(true);
    const KanbanWorkflow known = fixture.store->workflow();
    QCOMPARE(known.columns.size(), 1);
    fixture.sim->injectFault(SimFault::withStatus(status.toInt(), document), 1, u"api/plugins/kanban/workflow"_s);

    fixture.refresh(true);

    QCOMPARE(fixture.store->error(), message);
    QCOMPARE(fixture.store->workflow(), known);
    QVERIFY(fixture.store->hasSnapshot());
    // One read from the first load and one from the explicit refresh that succeeded. The failed
    // refresh added none, yet the earlier snapshot stays on show.
    QCOMPARE(fixture.boardsRead(), (QStringList{u"launch"_s, u"launch"_s}));

    // Polling goes on reading the board, not the directory and the workflow.
    fixture.refresh(false);
    // The three workflow reads are the failed first load, the good refresh and the failed refresh.
    // The polling refresh adds only a board read.
    QCOMPARE(fixture.workflowReads(), 3);
    QCOMPARE(fixture.boardsRead(), (QStringList{u"launch"_s, u"launch"_s, u"launch"_s}));
}

void KanbanWorkspaceTest::failedWorkflowChangesTheBoardsAtOnce()
{
    StoreFixture fixture;
    fixture.refresh(false);
    // The board that is about to vanish has to be the one shown, and loaded, for the change to
    // matter.
    fixture.store->selectBoard(u"ops"_s);
    fixture.refresh(false);
    // The server now lists other boards, but its workflow fails: the boards and the board shown
    // change together.
    fixture.sim->data().kanban.boards.removeIf([](const SimKanbanBoard &board) { return board.slug == u"ops"; });
    fixture.sim->injectFault(
        SimFault::withStatus(502, R"({"detail": "bad gateway"})"), 1, u"api/plugins/kanban/workflow"_s);
    fixture.refresh(true);

    QCOMPARE(fixture.store->error(), u"Voderi (502): bad gateway"_s);
    // Three boards less "ops" leave two. The remembered "ops" is gone, so the choice falls to the
    // current board, "launch". Its columns must be empty, or the tasks of "ops" would appear under
    // its name until the next refresh fills them.
    QCOMPARE(fixture.store->boards().size(), 2);
    QCOMPARE(fixture.store->selectedBoardID(), u"launch"_s);
    QVERIFY(fixture.store->columns().isEmpty());
    fixture.refresh(false);
    QVERIFY(fixture.store->hasSnapshot());
}

void KanbanWorkspaceTest::concurrentReadsJoin()
{
    StoreFixture fixture;
    fixture.refresh(false);
    // The first load is dropped from the record, so the counts below start at 0.
    fixture.sim->clearRequests();
    // The delay keeps the first read open while the second refresh starts. Without it the first
    // could be over by then, and there would be nothing to join.
    fixture.sim->injectFault(SimFault::delay(150), 1, u"api/plugins/kanban/board"_s);

    StartedTask<void> first(fixture.store->refresh(false, CancellationToken()));
    StartedTask<void> second(fixture.store->refresh(false, CancellationToken()));
    QVERIFY(fixture.store->isRefreshing());
    first.result();
    // Both wait for the same read, but the second may be resumed a moment after the first, so it
    // is given time to finish.
    QVERIFY(second.isDone() || spinUntil([&] { return second.isDone(); }));
    QCOMPARE(fixture.boardReads(), 1);
    QVERIFY(!fixture.store->isRefreshing());

    // Explicit refreshes join one directory read, and then the board read it leads to.
    fixture.sim->injectFault(SimFault::delay(150), 1, u"api/plugins/kanban/boards"_s);
    StartedTask<void> third(fixture.store->refresh(true, CancellationToken()));
    StartedTask<void> fourth(fixture.store->refresh(true, CancellationToken()));
    third.result();
    fourth.result();
    QCOMPARE(fixture.directoryReads(), 1);
    QCOMPARE(fixture.workflowReads(), 1);
    // One board read from the joined polling refreshes above, and one shared by the two explicit
    // ones.
    QCOMPARE(fixture.boardReads(), 2);
}

void KanbanWorkspaceTest::staleSnapshotIsDropped()
{
    StoreFixture fixture;
    fixture.refresh(false);
    const QStringList launchAssignees = fixture.store->assignees();
    fixture.sim->injectFault(SimFault::delay(300), 1, u"api/plugins/kanban/board"_s);
    StartedTask<void> launchRead(fixture.store->refresh(false, CancellationToken()));
    // The first load was read number 1, so 2 means that the delayed request has reached the
    // simulator. Switching boards earlier might find no read under way.
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 2; }));

    fixture.store->selectBoard(u"empty"_s);
    // Choosing another board gives up the running read at once, so the store no longer counts as
    // refreshing although the reply is still on its way.
    QVERIFY(!fixture.store->isRefreshing());
    // Lets the late answer for "launch" arrive. From here on the empty columns prove that it was
    // dropped and not shown under "empty".
    launchRead.result();

    QVERIFY(fixture.store->columns().isEmpty());
    QVERIFY(!fixture.store->hasSnapshot());
    // The assignees stay until the new board's snapshot arrives.
    QCOMPARE(fixture.store->assignees(), launchAssignees);
    fixture.refresh(false);
    QVERIFY(fixture.store->hasSnapshot());
    QCOMPARE(fixture.boardsRead().constLast(), u"empty"_s);
}

void KanbanWorkspaceTest::assigneesAreDistinctAndOrdered()
{
    StoreFixture fixture;
    fixture.defaults->setValue(fixture.preferenceKey(), u"ops"_s);
    // The plugin lists the server's bots; "coder" twice over once a task names it too.
    fixture.refresh(false);

    // "writer" has no task on this board and so must come from the list of bots, while "Zed" is
    // named only by a task. "Zed" comes first because capitals sort before small letters when
    // compared by character code; ignoring case would put it last.
    QCOMPARE(fixture.store->assignees(), (QStringList{u"Zed"_s, u"coder"_s, u"writer"_s}));
}

void KanbanWorkspaceTest::choosingABoard()
{
    StoreFixture fixture;
    fixture.refresh(false);
    QSignalSpy columns(fixture.store.get(), &KanbanWorkspace::columnsChanged);

    // An unknown id and the board already shown are both ignored: no signal, and no preference
    // written, not even for the valid one.
    fixture.store->selectBoard(u"nope"_s);
    fixture.store->selectBoard(u"launch"_s);
    QCOMPARE(columns.count(), 0);
    QVERIFY(!fixture.defaults->value(fixture.preferenceKey()).isValid());

    fixture.store->setError(u"Old"_s);
    // A real switch empties the columns, clears the old message and remembers the board. It sends
    // nothing itself, so the number of board reads stays at 1 until the next refresh.
    fixture.store->selectBoard(u"ops"_s);
    QCOMPARE(fixture.store->selectedBoardID(), u"ops"_s);
    QVERIFY(fixture.store->columns().isEmpty());
    QCOMPARE(fixture.store->error(), std::nullopt);
    QCOMPARE(fixture.defaults->value(fixture.preferenceKey()), QVariant(u"ops"_s));
    QCOMPARE(fixture.boardReads(), 1);

    // An unchanged snapshot changes nothing a view follows.
    fixture.refresh(false);
    // Forgets the signals of the switch and the load, so that only the repeated, identical
    // snapshot is judged. A signal here would make views rebuild on every poll.
    columns.clear();
    fixture.refresh(false);
    QCOMPARE(columns.count(), 0);
}

void KanbanWorkspaceTest::pollsEveryFiveSecondsUntilCancelled()
{
    StoreFixture fixture;
    const auto clock = std::make_shared<TestClock>();
    CancellationSource polling;
    StartedTask<void> poll(fixture.store->poll(clock, polling.token()));
    // The first read comes at once and the sleep after it. The clock may be advanced only when the
    // loop is already sleeping, or the time would pass before the sleep begins.
    QVERIFY(spinUntil([&] { return clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.boardReads(), 1);

    // One millisecond short of the interval. Pending events are handled before the count, so a
    // read that came too early would show.
    clock->advance(4999ms);
    drainEvents();
    QCOMPARE(fixture.boardReads(), 1);
    clock->advance(1ms);
    // Waits for the read and for the next sleep as well, so the following advance finds the loop
    // asleep again.
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 2 && clock->pendingSleepCount() == 1; }));
    clock->advance(5s);
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 3 && clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.directoryReads(), 1);

    polling.cancel();
    // Returns only if the cancelled loop really ends. The ten seconds after it would cover two
    // more rounds, and the count stays at 3.
    poll.result();
    clock->advance(10s);
    drainEvents();
    QCOMPARE(fixture.boardReads(), 3);
}

void KanbanWorkspaceTest::mutationMessages_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // With a 5xx status it is unclear whether the change was saved, so the warning follows the
    // message. A 409 or 422 is a clear refusal and gets none. The last row has status 200 but no
    // usable task: the change may well have been made, so it warns too.
    QTest::newRow("503 may have saved") << QByteArray("status") << 503 << u"Voderi (503): unavailable"_s + warning;
    QTest::newRow("500 may have saved") << QByteArray("status") << 500 << u"Voderi (500): unavailable"_s + warning;
    QTest::newRow("409 did not") << QByteArray("status") << 409 << u"Voderi (409): unavailable"_s;
    QTest::newRow("422 did not") << QByteArray("status") << 422 << u"Voderi (422): unavailable"_s;
    QTest::newRow("reply without a task")
        << QByteArray("reply") << 200 << u"Voderi returned an unexpected response."_s + warning;
}

void KanbanWorkspaceTest::mutationMessages()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, status);
    QFETCH(QString, message);
    StoreFixture fixture;
    fixture.refresh(false);
    // In the "reply" row the task's id is empty, which the store must not accept as an answer. The
    // other rows send a detail that reappears in the message.
    const QByteArray body = fault == "reply" ? QByteArray(R"({"task": {"id": ""}})") : R"({"detail": "unavailable"})";
    // Limited to PATCH, the method a move uses, so the reads around it are answered normally.
    fixture.sim->injectFault(SimFault::withStatus(status, body), 1, u"api/plugins/kanban/tasks"_s, "PATCH");

    QVERIFY(!fixture.move(u"t1"_s, u"todo"_s));

    QCOMPARE(fixture.store->error(), message);
    QVERIFY(!fixture.store->isMutating());
}

void KanbanWorkspaceTest::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");

    QTest::newRow("blank title") << u"create"_s << u"A task needs a title."_s;
    QTest::newRow("blank title of an edit") << u"edit"_s << u"A task needs a title."_s;
    // "running" is a status that tasks do have, t3 for one, but not one a task can be moved to by
    // hand.
    QTest::newRow("unknown status") << u"move"_s << u"A task can’t be moved to “running”."_s;
    QTest::newRow("blank comment") << u"comment"_s << u"A comment needs some text."_s;
    QTest::newRow("no board") << u"noBoard"_s << u"Choose a board first."_s;
}

void KanbanWorkspaceTest::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);
    StoreFixture fixture;
    fixture.refresh(false);
    KanbanWorkspace *store = fixture.store.get();
    const KanbanTask task = fixture.task(u"t1"_s);
    // Each branch starts one operation with input it must refuse. The last stands for "noBoard":
    // mutate() is still given "launch", so the refusal comes from the empty board id passed to
    // moveTask().
    const auto run = [&]() -> QCoro::Task<void> {
        if (operation == u"create")
            return store->createTask(draft(u" \n "_s), u"launch"_s, QUuid::createUuid());
        if (operation == u"edit")
            return store->editTask(task, u"launch"_s, draft(QString()));
        if (operation == u"move")
            return store->moveTask(task, u"launch"_s, u"running"_s, {});
        if (operation == u"comment")
            return store->comment(task, u"launch"_s, u"  "_s);
        return store->moveTask(task, QString(), u"done"_s, {});
    };

    QVERIFY(!runTask(store->mutate(u"launch"_s, run)));

    QCOMPARE(fixture.store->error(), message);
    // Only writes are counted, so a board read that follows the refusal does not matter here.
    QCOMPARE(fixture.writes(), 0);
}

void KanbanWorkspaceTest::secondMutationIsRefused()
{
    StoreFixture fixture;
    fixture.refresh(false);
    // Holds the first change open long enough for the second to meet it.
    fixture.sim->injectFault(SimFault::delay(200), 1, u"api/plugins/kanban/tasks"_s, "PATCH");
    KanbanWorkspace *store = fixture.store.get();
    const KanbanTask task = fixture.task(u"t1"_s);
    StartedTask<bool> first(
        store->mutate(u"launch"_s, [store, task] { return store->moveTask(task, u"launch"_s, u"todo"_s, QString()); }));
    QVERIFY(store->isMutating());
    // A marker set while the first change runs. The second is turned away without a message of its
    // own: it returns false and leaves this text alone.
    store->setError(u"Shown"_s);

    QVERIFY(!runTask(store->mutate(
        u"launch"_s, [store, task] { return store->moveTask(task, u"launch"_s, u"done"_s, QString()); })));
    QCOMPARE(store->error(), u"Shown"_s);

    QVERIFY(first.result());
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/plugins/kanban/tasks/t1"), 1);
    QCOMPARE(fixture.taskIDs(u"todo"_s), (QStringList{u"t1"_s, u"t2"_s}));
}

void KanbanWorkspaceTest::failedMutationKeepsItsMessageAfterTheRefresh()
{
    StoreFixture fixture;
    fixture.refresh(false);
    fixture.store->setError(u"Old"_s);
    // The connection drops twice: the network layer resends once by itself.
    fixture.sim->injectFault(SimFault::drop(), 2, u"api/plugins/kanban/tasks"_s, "POST");
    KanbanWorkspace *store = fixture.store.get();

    QVERIFY(!runTask(store->mutate(
        u"launch"_s, [store] { return store->createTask(draft(u"New"_s), u"launch"_s, QUuid::createUuid()); })));

    // The part before the warning comes from the network failure, so only its presence is checked,
    // by the length, and not its wording.
    QVERIFY(fixture.store->error()->endsWith(warning));
    QVERIFY(fixture.store->error()->size() > warning.size());
    // The first load and the refresh after the failed change. That refresh succeeds and still must
    // not wipe the message, or the user would never learn that the change is in doubt.
    QCOMPARE(fixture.boardReads(), 2);
    QVERIFY(fixture.store->hasSnapshot());
}

void KanbanWorkspaceTest::movedTaskLandsAfterTheServersAnswer()
{
    StoreFixture fixture;
    fixture.refresh(false);
    fixture.store->setError(u"Old"_s);
    QSignalSpy mutating(fixture.store.get(), &KanbanWorkspace::isMutatingChanged);

    QVERIFY(fixture.move(u"t1"_s, u"blocked"_s, u"Waiting for keys"_s));

    QCOMPARE(fixture.taskIDs(u"blocked"_s), QStringList{u"t1"_s});
    QVERIFY(!fixture.taskIDs(u"ready"_s).contains(u"t1"_s));
    QCOMPARE(fixture.store->error(), std::nullopt);
    // Once to true when the change starts and once back to false when it is over.
    QCOMPARE(mutating.count(), 2);
    const HttpRequest patch = fixture.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t1").constFirst();
    // The note of a move to "blocked" travels in the body of the request under this name.
    QCOMPARE(JSONValue::parse(patch.body)[u"block_reason"].string(), u"Waiting for keys"_s);
    // The board is read again after the change.
    const QList<HttpRequest> &requests = fixture.sim->requests();
    // The last request of all is a board read, so the columns checked above come from the server's
    // state after the change.
    QCOMPARE(requests.constLast().path, QByteArray("/api/plugins/kanban/board"));
}

void KanbanWorkspaceTest::previewSendsNothing()
{
    SimFixture sim;
    auto client = sim.server();
    KanbanWorkspace store(client, std::make_shared<MemoryUserDefaults>(), true);

    // The board is there without any refresh: in preview mode the store is filled as soon as it is
    // constructed.
    QCOMPARE(store.boards().size(), 1);
    QCOMPARE(store.selectedBoard()->name, u"Your workspace"_s);
    QCOMPARE(store.selectedBoardID(), u"preview"_s);
    QVERIFY(store.hasSnapshot());
    QVERIFY(store.hasDirectory());
    QStringList ids;
    QStringList filled;
    for (const KanbanColumn &column : store.columns()) {
        ids.append(column.id);
        if (!column.tasks.isEmpty())
            filled.append(column.id + u':' + column.tasks.first().id);
    }
    QCOMPARE(ids,
        (QStringList{
            u"triage"_s, u"todo"_s, u"scheduled"_s, u"ready"_s, u"running"_s, u"blocked"_s, u"review"_s, u"done"_s}));
    // Only the first task of each column is listed, so this checks which columns are filled and
    // not how many tasks they hold.
    QCOMPARE(filled,
        (QStringList{u"triage:preview-0"_s, u"running:preview-1"_s, u"review:preview-2"_s, u"done:preview-3"_s}));
    QCOMPARE(store.assignees(), (QStringList{u"default"_s, u"developer"_s, u"research"_s}));

    const QList<KanbanColumn> columns = store.columns();
    const auto clock = std::make_shared<TestClock>();
    CancellationSource polling;
    StartedTask<void> poll(store.poll(clock, polling.token()));
    // Polling goes on in preview mode, with the same sleeps. Three rounds, an explicit refresh and
    // a board choice cover the ways in which the store reads from a server elsewhere in these
    // tests.
    for (int wake = 0; wake < 3; ++wake) {
        QVERIFY(spinUntil([&] { return clock->pendingSleepCount() == 1; }));
        clock->advance(5s);
    }
    runTask(store.refresh(true, CancellationToken()));
    store.selectBoard(u"preview"_s);
    polling.cancel();
    poll.result();

    QCOMPARE(store.columns(), columns);
    QVERIFY(sim.sim->requests().isEmpty());
}

void KanbanWorkspaceTest::previewChangesInMemory()
{
    SimFixture sim;
    auto defaults = std::make_shared<MemoryUserDefaults>();
    KanbanWorkspace store(sim.server(), defaults, true);
    KanbanWorkspace *workspace = &store;
    // QVERIFY returns from the lambda and not from the test: a failed change is recorded, but the
    // steps after it still run.
    const auto run = [&](KanbanWorkspace::Operation operation) {
        QVERIFY(runTask(workspace->mutate(u"preview"_s, std::move(operation))));
    };
    const auto column = [&](const QString &id) {
        QStringList titles;
        for (const KanbanColumn &shown : store.columns()) {
            if (shown.id == id) {
                for (const KanbanTask &task : shown.tasks)
                    titles.append(task.title);
            }
        }
        return titles;
    };
    // The key handed to createTask() becomes the id of the new task in preview mode, in the text
    // form of uuidText(), as checked below.
    const QUuid key = QUuid::createUuid();

    run([&] { return workspace->createTask(draft(u"Fresh"_s, u"research"_s, 3), u"preview"_s, key); });
    QCOMPARE(column(u"triage"_s), (QStringList{u"Collect ideas for the week"_s, u"Fresh"_s}));
    const KanbanTask created = store.columns().first().tasks.last();
    QCOMPARE(created.id, uuidText(key));
    QCOMPARE(created.assignee, u"research"_s);
    QCOMPARE(created.priority, 3);

    const KanbanTask first = store.columns().first().tasks.first();
    // The draft names no assignee, so the edit is expected to leave the task without one. The
    // edited task, which came before "Fresh", now comes after it.
    run([&] { return workspace->editTask(first, u"preview"_s, draft(u"Edited"_s)); });
    QCOMPARE(column(u"triage"_s), (QStringList{u"Fresh"_s, u"Edited"_s}));
    // "first" is the copy from before the edit, yet the detail holds the new title and body: the
    // task is found by its id, and the old copy only serves to name it.
    const KanbanTaskDetail detail = runTask(store.taskDetail(first, u"preview"_s));
    QCOMPARE(detail.task.title, u"Edited"_s);
    QCOMPARE(detail.task.body, u"Body of Edited"_s);
    QCOMPARE(detail.task.assignee, std::nullopt);

    run([&] { return workspace->moveTask(created, u"preview"_s, u"blocked"_s, u"note"_s); });
    QCOMPARE(column(u"blocked"_s), QStringList{u"Fresh"_s});
    QCOMPARE(column(u"triage"_s), QStringList{u"Edited"_s});
    // "archived" is not among the columns shown, so the task leaves the board altogether. Every
    // column is searched for its id below, since an empty "blocked" alone would not rule out that
    // it landed elsewhere.
    run([&] { return workspace->moveTask(created, u"preview"_s, u"archived"_s, {}); });
    QVERIFY(column(u"blocked"_s).isEmpty());
    QVERIFY(std::none_of(store.columns().cbegin(), store.columns().cend(), [&](const KanbanColumn &shown) {
        return std::any_of(
            shown.tasks.cbegin(), shown.tasks.cend(), [&](const KanbanTask &t) { return t.id == created.id; });
    }));
    // Nothing done in preview mode may be remembered, or the id "preview" would be stored as the
    // choice for a real connection.
    QVERIFY(!defaults->keys().contains(KanbanWorkspace::preferenceKey(sim.connection().id)));
    QVERIFY(sim.sim->requests().isEmpty());
}

void KanbanWorkspaceTest::previewComments()
{
    SimFixture sim;
    KanbanWorkspace store(sim.server(), std::make_shared<MemoryUserDefaults>(), true);
    KanbanWorkspace *workspace = &store;
    const KanbanTask first = store.columns().first().tasks.first();
    // Capturing the text by reference is fine here, because runTask() finishes each comment before
    // the loop goes on.
    for (const QString &body : {u"One"_s, u"Two"_s})
        QVERIFY(
            runTask(workspace->mutate(u"preview"_s, [&] { return workspace->comment(first, u"preview"_s, body); })));

    const KanbanTaskDetail detail = runTask(store.taskDetail(first, u"preview"_s));
    QCOMPARE(detail.comments.size(), 2);
    // Ids count up from 1 in the order of writing, so "One" gets 1 and "Two" gets 2.
    QCOMPARE(detail.comments[0].id, 1);
    QCOMPARE(detail.comments[0].author, u"You"_s);
    QCOMPARE(detail.comments[1].id, 2);
    QCOMPARE(detail.comments[1].body, u"Two"_s);
    QVERIFY(detail.comments[1].createdAt.has_value());
    // The count in the task itself is not raised by preview comments: it stays at 0 while the
    // detail lists two.
    QCOMPARE(detail.task.commentCount, 0);
    const KanbanTask other = store.columns().last().tasks.first();
    // Comments are kept per task, so another task's detail must not show them.
    QVERIFY(runTask(store.taskDetail(other, u"preview"_s)).comments.isEmpty());
}

// Runs with a QCoreApplication: the store needs an event loop for its requests, but no window or
// display.
QTEST_GUILESS_MAIN(KanbanWorkspaceTest)
#include "tst_kanbanworkspace.moc"
