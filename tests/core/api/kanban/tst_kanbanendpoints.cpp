/*
 * Drives the dashboard client's kanban calls against a simulated server and checks what goes out
 * and what comes back. Apart from the last test, which loads the demo seed into a simulator of its
 * own, the tests start from a fresh KanbanFixture holding the three-board seed. Table rows name an
 * operation as text, runOperation turns that name into a client call, and operationOutcome reduces
 * the result to a short text to compare. The request log is the shared state: lastTarget and
 * lastBody describe the newest request, so they are read before the next call. Faults and changes
 * to the simulated data are set before the call they should affect.
 */
#include "Outcome.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "api/kanban/KanbanDirectory.h"
#include "api/kanban/KanbanSnapshot.h"
#include "api/kanban/KanbanTaskDetail.h"
#include "api/kanban/KanbanTaskDraft.h"
#include "api/kanban/KanbanWorkflow.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Three boards on the plugin's one workflow; one's slug and task ids need encoding, one holds a
// task that failed.
constexpr auto kanbanSeed = R"({"current": "launch", "boards": [
    {"slug": "launch", "name": "Launch", "tasks": [
        {"id": "t1", "title": "Plan", "status": "ready", "assignee": "coder", "priority": 2},
        {"id": "t2", "title": "Ship", "status": "todo"}]},
    {"slug": "team/α b", "display_name": "Odd", "tasks": [
        {"id": "a/b", "title": "Slash", "status": "ready"},
        {"id": "with space", "title": "Space", "status": "ready"},
        {"id": "naïve ✓", "title": "Unicode", "status": "ready"},
        {"id": "?x#y%", "title": "Reserved", "status": "ready"},
        {"id": "...", "title": "Dots", "status": "ready"}]},
    {"slug": "ops", "name": "Ops", "tasks": [
        {"id": "o1", "title": "Sign", "status": "blocked", "last_failure_error": "No key here."}]}]})";

// Has to stay equal to the second slug in the seed, or the lookups on this board find nothing.
const QString oddBoard = u"team/α b"_s;
// The slug in percent-encoded UTF-8: the slash becomes %2F, α its two bytes CE B1, and the space
// %20 rather than a plus sign.
constexpr auto oddBoardQuery = "board=team%2F%CE%B1%20b";

// Replaces the simulator's kanban data on construction, so moves, comments and new tasks made in
// one test or table row do not reach the next.
struct KanbanFixture : SimFixture
{
    KanbanFixture() { sim->data().kanban = SimKanbanData::fromSeed(JSONValue::parse(kanbanSeed)); }

    // Gives a client that has already signed in and an empty request log, so the next kanban call
    // is the first entry. Tests that count sign-ins start from server() instead, because here that
    // request is wiped from the log.
    std::shared_ptr<DashboardServer> signedIn() const
    {
        auto server = SimFixture::server();
        runTask(server->signIn());
        sim->clearRequests();
        return server;
    }

    // Needs at least one logged request, as constLast has no element to return from an empty list.
    // It also parses the body, so it suits requests that carry JSON and not the reads, whose body
    // is empty.
    JSONValue lastBody() const { return JSONValue::parse(sim->requests().constLast().body); }
    QByteArray lastTarget() const { return sim->requests().constLast().target; }
    // Takes one GET of this path as the mark of one sign-in, which lets tests tell a kept session
    // from a renewed one.
    int signIns() const { return sim->requestCount("GET", "/api/auth/me"); }
};

// Fixes all but the title: some details, no assignee and priority 1. A blank title is therefore
// the one thing that can make such a draft unacceptable.
KanbanTaskDraft draftTitled(const QString &title)
{
    return KanbanTaskDraft{title, u"Details"_s, QString(), 1};
}

// One kanban operation named by a data table; `argument` is the draft title, the target status
// or the comment text.
QCoro::Task<void> runOperation(
    std::shared_ptr<DashboardServer> server, QString operation, QString taskID, QString board, QString argument)
{
    // The strings arrive by value because a coroutine keeps its own copies in its frame;
    // references could dangle if the caller's strings went away while it is suspended.
    if (operation == u"boards") {
        co_await server->kanbanBoards();
    } else if (operation == u"workflow") {
        co_await server->kanbanWorkflow();
    } else if (operation == u"board") {
        co_await server->kanbanBoard(board);
    } else if (operation == u"task") {
        co_await server->kanbanTask(taskID, board);
    } else if (operation == u"create") {
        // The named local lives in the coroutine frame, so the draft outlasts the co_await however
        // the client takes it.
        const KanbanTaskDraft draft = draftTitled(argument);
        // A new key for each run keeps the server from treating this creation as a repeat of an
        // earlier one.
        co_await server->createKanbanTask(draft, board, QUuid::createUuid());
    } else if (operation == u"edit") {
        const KanbanTaskDraft draft = draftTitled(argument);
        co_await server->editKanbanTask(taskID, board, draft);
    } else if (operation == u"move") {
        co_await server->moveKanbanTask(taskID, board, argument, u"note"_s);
    } else if (operation == u"comment") {
        co_await server->commentOnKanbanTask(taskID, board, argument);
    } else {
        // Aborts the whole test program, so a misspelt operation in a table cannot pass for an
        // ordinary outcome.
        qFatal("unknown operation");
    }
}

// Runs the operation to its end and gives text such as "invalidResponse" or "server 404: Not
// Found". Since success also becomes text, a table can hold one expected string whichever error
// type is thrown.
QString operationOutcome(const std::shared_ptr<DashboardServer> &server, const QString &operation,
    const QString &taskID, const QString &board, const QString &argument)
{
    return outcomeOf(runOperation(server, operation, taskID, board, argument));
}

// The argument that each operation accepts on the seeded "launch" board.
QString acceptedArgument(const QString &operation)
{
    if (operation == u"move")
        return u"done"_s;
    if (operation == u"create" || operation == u"edit")
        return u"Title"_s;
    // Also reached by the reads, for which runOperation ignores the argument.
    return u"A comment"_s;
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot it is named after, which then runs once for each row.
class KanbanEndpointsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsThroughThePlugin();
    void refusedArgumentsSendNothing_data();
    void refusedArgumentsSendNothing();
    void oddIdsTravelEncoded_data();
    void oddIdsTravelEncoded();
    void creationBody();
    void editBody();
    void moveBodies_data();
    void moveBodies();
    void commentBodyAndReplies_data();
    void commentBodyAndReplies();
    void repliesWithoutATask_data();
    void repliesWithoutATask();
    void withoutThePlugin_data();
    void withoutThePlugin();
    void olderPluginWithoutWorkflow();
    void refusalsArePassedOn_data();
    void refusalsArePassedOn();
    void signInResets_data();
    void signInResets();
    void everyBoardFollowsTheWorkflow();
    void demoBoardsRead();
};

// Starts from a client that has not signed in, so the count at the end shows that the first read
// signs in and the later ones share that session.
void KanbanEndpointsTest::readsThroughThePlugin()
{
    KanbanFixture fixture;
    const auto server = fixture.server();

    const KanbanDirectory directory = runTask(server->kanbanBoards());
    QCOMPARE(directory.boards.size(), 3);
    // This board has no "name" in the seed, so its name comes from "display_name".
    QCOMPARE(directory.boards[1], (KanbanBoard{oddBoard, u"Odd"_s}));
    QCOMPARE(directory.current, u"launch"_s);
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/boards");

    // Ties the simulator's workflow reply to the client's built-in one; changing either alone
    // fails here.
    QCOMPARE(runTask(server->kanbanWorkflow()), KanbanWorkflow::standard());
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/workflow");

    const KanbanSnapshot snapshot = runTask(server->kanbanBoard(u"launch"_s));
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/board?board=launch");
    QCOMPARE(snapshot.columns.size(), 8);
    QCOMPARE(snapshot.columns[3].id, u"ready"_s);
    QCOMPARE(snapshot.columns[3].tasks.value(0).assignee, u"coder"_s);
    QCOMPARE(snapshot.columns[1].tasks.value(0).title, u"Ship"_s);
    // The seeded tasks on this board name only "coder", so "writer" shows that the list is not
    // gathered from the tasks' own assignees.
    QCOMPARE(snapshot.assignees, (QStringList{"coder", "writer"}));

    const KanbanTaskDetail detail = runTask(server->kanbanTask(u"t1"_s, u"launch"_s));
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/tasks/t1?board=launch");
    // The task read alone must equal the copy on the board, so the two replies may not differ in
    // the members the client keeps.
    QCOMPARE(detail.task, snapshot.columns[3].tasks.value(0));
    QVERIFY(fixture.sim->requests().constLast().body.isEmpty());
    QCOMPARE(fixture.signIns(), 1);
}

void KanbanEndpointsTest::refusedArgumentsSendNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("taskID");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("argument");
    // Marks the ids "." and "..", which a URL treats as steps within the path rather than as
    // names. They are refused as an invalid URL, while the other rows give "invalidResponse".
    QTest::addColumn<bool>("climbs");
    const auto row = [](const char *name, const char *operation, const char *taskID, const char *board,
                         const char *argument, bool climbs = false) {
        QTest::newRow(name) << QString::fromUtf8(operation) << QString::fromUtf8(taskID) << QString::fromUtf8(board)
                            << QString::fromUtf8(argument) << climbs;
    };
    row("board: empty slug", "board", "", "", "");
    row("board: blank slug", "board", "", " \t", "");
    row("task: empty board", "task", "t1", "", "");
    row("task: empty id", "task", "", "launch", "");
    row("task: dot", "task", ".", "launch", "", true);
    row("task: dot dot", "task", "..", "launch", "", true);
    row("create: blank title", "create", "", "launch", " \n\u3000");
    row("create: empty board", "create", "", "", "Title");
    row("edit: blank title", "edit", "t1", "launch", "\t");
    row("edit: empty id", "edit", "", "launch", "Title");
    row("edit: dot", "edit", ".", "launch", "Title", true);
    // These three are refused before sending even though "review", for one, is a status a task can
    // have. The targets that do go out are the ones listed in moveBodies_data.
    row("move: review", "move", "t1", "launch", "review");
    row("move: running", "move", "t1", "launch", "running");
    row("move: scheduled", "move", "t1", "launch", "scheduled");
    // Statuses compare exactly, so a capital letter is enough for a refusal.
    row("move: other case", "move", "t1", "launch", "Done");
    row("move: no status", "move", "t1", "launch", "");
    row("move: empty board", "move", "t1", "", "done");
    row("move: dot dot", "move", "..", "launch", "done", true);
    row("comment: blank", "comment", "t1", "launch", " \n\t\u2028");
    row("comment: empty board", "comment", "t1", "", "Hi");
    row("comment: blank board", "comment", "t1", "\u3000\n", "Hi");
    row("edit: blank board", "edit", "t1", " ", "Title");
    row("comment: empty id", "comment", "", "launch", "Hi");
    row("comment: dot dot", "comment", "..", "launch", "Hi", true);
}

void KanbanEndpointsTest::refusedArgumentsSendNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, taskID);
    QFETCH(QString, board);
    QFETCH(QString, argument);
    QFETCH(bool, climbs);
    KanbanFixture fixture;
    // Takes the text from the error class itself, so rewording the message does not break these
    // rows.
    const QString expected
        = climbs ? u"voderi: "_s + VoderiError(VoderiError::Kind::invalidURL).message() : u"invalidResponse"_s;
    // Uses server() and not signedIn(), because the empty log below then proves that the arguments
    // are checked before the client signs in.
    QCOMPARE(operationOutcome(fixture.server(), operation, taskID, board, argument), expected);
    // Not even a sign-in.
    QVERIFY(fixture.sim->requests().isEmpty());
}

void KanbanEndpointsTest::oddIdsTravelEncoded_data()
{
    QTest::addColumn<QString>("taskID");
    QTest::addColumn<QByteArray>("segment");
    // Left as it is, the slash would split the id into two path segments. The plain literals in
    // the first column are stored as QString from UTF-8, while the expected segment needs its
    // explicit QByteArray.
    QTest::newRow("slash") << "a/b" << QByteArray("a%2Fb");
    QTest::newRow("space") << "with space" << QByteArray("with%20space");
    // Encoded byte by byte from UTF-8: ï gives C3 AF and ✓ gives E2 9C 93.
    QTest::newRow("non-ASCII") << "naïve ✓" << QByteArray("na%C3%AFve%20%E2%9C%93");
    // A bare ? would start the query and a bare # the fragment, and the percent sign must itself
    // become %25 so that it does not read as the start of an escape.
    QTest::newRow("query and fragment marks") << "?x#y%" << QByteArray("%3Fx%23y%25");
    // Three dots are an ordinary name, so this id travels unchanged, while "." and ".." are
    // refused.
    QTest::newRow("three dots") << "..." << QByteArray("...");
}

void KanbanEndpointsTest::oddIdsTravelEncoded()
{
    QFETCH(QString, taskID);
    QFETCH(QByteArray, segment);
    KanbanFixture fixture;
    const auto server = fixture.signedIn();
    const QByteArray taskTarget = "/api/plugins/kanban/tasks/" + segment;

    // Getting the same id back shows that the simulator decoded the segment to the seeded task,
    // which the target alone would not prove.
    QCOMPARE(runTask(server->kanbanTask(taskID, oddBoard)).task.id, taskID);
    QCOMPARE(fixture.lastTarget(), taskTarget + "?" + oddBoardQuery);
    runTask(server->commentOnKanbanTask(taskID, oddBoard, u"Seen"_s));
    QCOMPARE(fixture.lastTarget(), taskTarget + "/comments?" + oddBoardQuery);
    QCOMPARE(runTask(server->moveKanbanTask(taskID, oddBoard, u"done"_s, u"ok"_s)).status, u"done"_s);
    QCOMPARE(fixture.lastTarget(), taskTarget + "?" + oddBoardQuery);
    // Looks the task up by its plain id in the simulator's data, so the comment was filed on the
    // right task, and once.
    QCOMPARE(fixture.sim->data().kanban.board(oddBoard)->task(taskID)->comments.size(), 1);
}

void KanbanEndpointsTest::creationBody()
{
    KanbanFixture fixture;
    const auto server = fixture.signedIn();
    const QUuid key = QUuid::createUuid();
    // Each part probes a rule: blanks around the title are cut, those in the body stay, no
    // assignee is sent as empty text, and a negative priority passes through.
    const KanbanTaskDraft draft{u"  Ship it \n"_s, u" keep \n"_s, QString(), -2};

    const KanbanTask created = runTask(server->createKanbanTask(draft, u"launch"_s, key));
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/tasks?board=launch");
    const JSONValue body = fixture.lastBody();
    QCOMPARE(body,
        JSONValue(JSONObject{{"title", "Ship it"}, {"body", " keep \n"}, {"assignee", ""}, {"priority", -2},
            {"triage", true}, {"idempotency_key", uuidText(key)}}));
    // The comparison above builds its key with uuidText too, so it would not notice a change of
    // format there. These checks pin the format itself: 36 characters, meaning 32 digits and 4
    // hyphens without braces, in upper case.
    const QString keyText = body[u"idempotency_key"].string().value_or(QString());
    QCOMPARE(keyText.size(), 36);
    QCOMPARE(keyText, keyText.toUpper());
    QCOMPARE(created.status, u"triage"_s);
    QCOMPARE(created.title, u"Ship it"_s);
    QCOMPARE(created.body, u" keep \n"_s);
    // The empty text that was sent reads back as no assignee at all.
    QCOMPARE(created.assignee, std::nullopt);

    // The same key again: the same text goes out and the server files no second task.
    QCOMPARE(runTask(server->createKanbanTask(draft, u"launch"_s, key)), created);
    // A repeat must send an identical body, key included, since the key is how the server
    // recognises it.
    QCOMPARE(fixture.lastBody(), body);
    // The same draft under a new key is a new task, so it is the key and not the content that
    // marks a duplicate.
    const KanbanTask another = runTask(server->createKanbanTask(draft, u"launch"_s, QUuid::createUuid()));
    QVERIFY(another.id != created.id);
    // Three creations, two of them under one key, leave two tasks in the first column, "triage",
    // which starts empty on this board.
    QCOMPARE(runTask(server->kanbanBoard(u"launch"_s)).columns[0].tasks.size(), 2);
}

void KanbanEndpointsTest::editBody()
{
    KanbanFixture fixture;
    const auto server = fixture.signedIn();
    const KanbanTaskDraft draft{u" Plan again "_s, u" Steps "_s, u"writer"_s, 7};
    const KanbanTask edited = runTask(server->editKanbanTask(u"t1"_s, u"launch"_s, draft));
    QCOMPARE(fixture.sim->requests().constLast().method, "PATCH");
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/tasks/t1?board=launch");
    // An edit carries the four draft members and neither "triage" nor a key, so it cannot send the
    // task back to triage; the status check below confirms that it stays "ready".
    QCOMPARE(fixture.lastBody(),
        JSONValue(JSONObject{{"title", "Plan again"}, {"body", " Steps "}, {"assignee", "writer"}, {"priority", 7}}));
    QCOMPARE(edited.title, u"Plan again"_s);
    QCOMPARE(edited.assignee, u"writer"_s);
    QCOMPARE(edited.priority, 7);
    QCOMPARE(edited.status, u"ready"_s);

    // The edit before set "writer", so this one shows that an empty assignee clears the old value
    // instead of leaving it.
    const KanbanTaskDraft unassigned{u"Plan again"_s, QString(), QString(), 0};
    QCOMPARE(runTask(server->editKanbanTask(u"t1"_s, u"launch"_s, unassigned)).assignee, std::nullopt);
}

void KanbanEndpointsTest::moveBodies_data()
{
    // Each starting status is one from which the simulator's workflow allows the move; otherwise
    // the row would end in a 409 before its reply could be checked.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("body");
    const auto row = [](const char *name, const char *from, const char *to, const char *note, QByteArray body) {
        QTest::newRow(name) << QString::fromUtf8(from) << QString::fromUtf8(to) << QString::fromUtf8(note) << body;
    };
    row("blocked", "ready", "blocked", "Waiting for keys", R"({"status":"blocked","block_reason":"Waiting for keys"})");
    // "done" sends the note twice, as summary and as result, and does so even when it is empty.
    // "blocked" sends it once, as the reason, and the remaining targets leave it out.
    row("done, empty note", "ready", "done", "", R"({"status":"done","summary":"","result":""})");
    row("done, note unchanged", "blocked", "done", " Shipped \n",
        R"({"status":"done","summary":" Shipped \n","result":" Shipped \n"})");
    row("todo drops the note", "triage", "todo", "ignored", R"({"status":"todo"})");
    row("ready drops the note", "todo", "ready", "ignored", R"({"status":"ready"})");
    row("triage", "done", "triage", "", R"({"status":"triage"})");
    row("archived", "review", "archived", "ignored", R"({"status":"archived"})");
}

void KanbanEndpointsTest::moveBodies()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, note);
    QFETCH(QByteArray, body);
    KanbanFixture fixture;
    // Writes the status straight into the simulator's data, so a row can start anywhere without
    // the moves that would lead there.
    fixture.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"status"_s, from);
    const auto server = fixture.signedIn();

    const KanbanTask moved = runTask(server->moveKanbanTask(u"t1"_s, u"launch"_s, to, note));
    QCOMPARE(fixture.sim->requests().constLast().method, "PATCH");
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/tasks/t1?board=launch");
    // Compares parsed JSON and not bytes, so spacing in the row does not matter.
    QCOMPARE(fixture.lastBody(), JSONValue::parse(body));
    QCOMPARE(moved.status, to);
    if (to == u"done") {
        QCOMPARE(moved.summary, note);
        QCOMPARE(moved.result, note);
    }
    // The reason is read from the task's detail, so this takes a second request, made after the
    // checks on the last one.
    if (to == u"blocked")
        QCOMPARE(runTask(server->kanbanTask(u"t1"_s, u"launch"_s)).blockReason, note);
}

void KanbanEndpointsTest::commentBodyAndReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    // Status 0 means that no fault is injected and the simulator answers for itself.
    QTest::newRow("the plugin's reply") << 0 << QByteArray() << true;
    QTest::newRow("empty") << 200 << QByteArray() << true;
    QTest::newRow("no content") << 204 << QByteArray() << true;
    // The client does not look inside the reply to a comment: an empty body or any valid JSON will
    // do, and text that does not parse is an error.
    QTest::newRow("any JSON") << 200 << QByteArray("[1]") << true;
    QTest::newRow("null") << 201 << QByteArray("null") << true;
    QTest::newRow("not JSON") << 200 << QByteArray("saved") << false;
}

void KanbanEndpointsTest::commentBodyAndReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    KanbanFixture fixture;
    const auto server = fixture.signedIn();
    // Matches the path of task requests and applies once, so it meets the comment posted next.
    if (status != 0)
        fixture.sim->injectFault(SimFault::withStatus(status, reply), 1, u"api/plugins/kanban/tasks"_s);
    // A QCoro task can be moved but not copied, so exactly one of the branches below consumes it.
    auto comment = server->commentOnKanbanTask(u"t1"_s, u"launch"_s, u" Looks good \n"_s);
    if (accepted)
        runTask(std::move(comment));
    else
        QVERIFY(errorOf<JsonError>(std::move(comment)));
    // Checked for refused replies as well, since what was sent must not depend on how the answer
    // reads.
    QCOMPARE(fixture.sim->requests().constLast().method, "POST");
    QCOMPARE(fixture.lastTarget(), "/api/plugins/kanban/tasks/t1/comments?board=launch");
    // Unlike a title, a comment keeps its surrounding blanks.
    QCOMPARE(fixture.lastBody(), JSONValue(JSONObject{{"body", " Looks good \n"}, {"author", "dashboard"}}));
    if (status == 0) {
        const KanbanTaskDetail detail = runTask(server->kanbanTask(u"t1"_s, u"launch"_s));
        QCOMPARE(detail.task.commentCount, 1);
        QCOMPARE(detail.comments.value(0).body, u" Looks good \n"_s);
        QCOMPARE(detail.comments.value(0).author, u"dashboard"_s);
    }
}

void KanbanEndpointsTest::repliesWithoutATask_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    // These are the writes that return a task, so a success status without a readable one must
    // still fail.
    for (const auto operation : {"create", "edit", "move"}) {
        QTest::addRow("%s: no task", operation) << QString::fromLatin1(operation) << QByteArray(R"({"ok":true})");
        QTest::addRow("%s: task without status", operation)
            << QString::fromLatin1(operation) << QByteArray(R"({"task":{"id":"t1","title":"Plan"}})");
        // A complete task is refused as well when it is not wrapped in a "task" member.
        QTest::addRow("%s: the task itself", operation)
            << QString::fromLatin1(operation) << QByteArray(R"({"id":"t1","title":"Plan","status":"done"})");
        QTest::addRow("%s: array", operation) << QString::fromLatin1(operation) << QByteArray("[]");
        QTest::addRow("%s: empty", operation) << QString::fromLatin1(operation) << QByteArray();
    }
}

void KanbanEndpointsTest::repliesWithoutATask()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    KanbanFixture fixture;
    const auto server = fixture.signedIn();
    fixture.sim->injectFault(SimFault::withStatus(200, reply), 1, u"api/plugins/kanban/tasks"_s);
    QCOMPARE(
        operationOutcome(server, operation, u"t1"_s, u"launch"_s, acceptedArgument(operation)), u"invalidResponse"_s);
    // The log was cleared after signing in, so one entry means that the write was not sent a
    // second time after the unreadable reply.
    QCOMPARE(fixture.sim->requests().size(), 1);
}

void KanbanEndpointsTest::withoutThePlugin_data()
{
    QTest::addColumn<QString>("operation");
    for (const auto operation : {"boards", "workflow", "board", "task", "create", "edit", "move", "comment"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void KanbanEndpointsTest::withoutThePlugin()
{
    QFETCH(QString, operation);
    KanbanFixture fixture;
    // Set before the first request, so that the client meets the missing plugin on a new session.
    fixture.sim->data().kanban.installed = false;
    const auto server = fixture.server();
    // The text is the general "Not Found" and not a kanban code such as "task_not_found", which
    // keeps a missing plugin apart from a missing task.
    QCOMPARE(operationOutcome(server, operation, u"t1"_s, u"launch"_s, acceptedArgument(operation)),
        u"server 404: Not Found"_s);
    // A 404 keeps the sign-in.
    runTask(server->profiles());
    // profiles() ran under the session opened for the failed call; had the 404 dropped it, the
    // count would be 2.
    QCOMPARE(fixture.signIns(), 1);
}

void KanbanEndpointsTest::olderPluginWithoutWorkflow()
{
    KanbanFixture fixture;
    // Takes away the workflow endpoint alone, so the boards must still read after its 404.
    fixture.sim->data().kanban.hasWorkflow = false;
    const auto server = fixture.server();
    const auto error = errorOf<VoderiError>(server->kanbanWorkflow());
    // The left side guards the right one: without a caught VoderiError there is nothing to ask for
    // its status.
    QVERIFY(error && error->isServer(404));
    QCOMPARE(runTask(server->kanbanBoards()).boards.size(), 3);
}

void KanbanEndpointsTest::refusalsArePassedOn_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("taskID");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("outcome");
    for (const auto operation : {"create", "edit", "move", "comment"}) {
        const QString name = QString::fromLatin1(operation);
        QTest::addRow("%s: refused write", operation)
            << name << u"t1"_s << u"launch"_s << acceptedArgument(name) << true << u"server 422: board_locked"_s;
    }
    QTest::newRow("move the workflow forbids")
        << u"move"_s << u"t2"_s << u"launch"_s << u"done"_s << false << u"server 409: transition_not_allowed"_s;
    QTest::newRow("unknown task") << u"task"_s << u"t9"_s << u"launch"_s << QString() << false
                                  << u"server 404: task_not_found"_s;
    QTest::newRow("unknown board") << u"board"_s << QString() << u"nowhere"_s << QString() << false
                                   << u"server 404: board_not_found"_s;
}

void KanbanEndpointsTest::refusalsArePassedOn()
{
    QFETCH(QString, operation);
    QFETCH(QString, taskID);
    QFETCH(QString, board);
    QFETCH(QString, argument);
    QFETCH(bool, locked);
    QFETCH(QString, outcome);
    KanbanFixture fixture;
    // Arms a refusal for the next write. The read that follows must leave it in place for the
    // operation under test.
    if (locked)
        fixture.sim->data().kanban.nextWriteRefusal = std::pair(422, u"board_locked"_s);
    const auto server = fixture.server();
    // Also signs in, so the count at the end covers the refused call and the read after it.
    const auto before = runTask(server->kanbanTask(u"t1"_s, u"launch"_s));
    QCOMPARE(operationOutcome(server, operation, taskID, board, argument), outcome);
    // Nothing changed, and the sign-in holds.
    QCOMPARE(runTask(server->kanbanTask(u"t1"_s, u"launch"_s)), before);
    QCOMPARE(fixture.signIns(), 1);
}

void KanbanEndpointsTest::signInResets_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("webLogin");
    for (const auto operation : {"boards", "task", "move", "comment"}) {
        QTest::addRow("%s: 401", operation) << QString::fromLatin1(operation) << false;
        QTest::addRow("%s: web login", operation) << QString::fromLatin1(operation) << true;
    }
}

void KanbanEndpointsTest::signInResets()
{
    QFETCH(QString, operation);
    QFETCH(bool, webLogin);
    KanbanFixture fixture;
    const auto server = fixture.server();
    runTask(server->kanbanBoards());
    // The path covers the kanban endpoints and not the sign-in ones, and the fault applies once,
    // so the client can sign in again afterwards.
    fixture.sim->injectFault(webLogin ? SimFault::htmlLogin() : SimFault::unauthorized(), 1, u"api/plugins/kanban"_s);
    const QString expected = webLogin ? u"voderi: "_s + VoderiError(VoderiError::Kind::webLogin).message()
                                      : u"server 401: Not authenticated"_s;
    QCOMPARE(operationOutcome(server, operation, u"t1"_s, u"launch"_s, acceptedArgument(operation)), expected);
    // Still one: the failed call reports its error and does not sign in and try again by itself.
    // The next call does, which brings the count to 2.
    QCOMPARE(fixture.signIns(), 1);
    runTask(server->kanbanBoards());
    QCOMPARE(fixture.signIns(), 2);
}

void KanbanEndpointsTest::everyBoardFollowsTheWorkflow()
{
    KanbanFixture fixture;
    const auto server = fixture.server();
    const KanbanWorkflow workflow = runTask(server->kanbanWorkflow());
    QStringList lanes;
    for (const auto &column : runTask(server->kanbanBoard(u"ops"_s)).columns)
        lanes.append(column.id);
    QStringList statuses;
    for (const auto &column : workflow.columns)
        statuses.append(column.id);
    // Compares the ids in order, because other code finds a column by its status position in the
    // workflow.
    QCOMPARE(lanes, statuses);

    const KanbanTaskDraft draft{u"Rotate keys"_s, QString(), u"coder"_s, 3};
    const KanbanTask created = runTask(server->createKanbanTask(draft, u"ops"_s, QUuid::createUuid()));
    // A new task starts in "triage", from which "done" is not allowed. The moves below take the
    // permitted way, through "ready" and "blocked".
    QCOMPARE(
        operationOutcome(server, u"move"_s, created.id, u"ops"_s, u"done"_s), u"server 409: transition_not_allowed"_s);
    runTask(server->moveKanbanTask(created.id, u"ops"_s, u"ready"_s, QString()));
    runTask(server->moveKanbanTask(created.id, u"ops"_s, u"blocked"_s, u"Waiting for the vendor"_s));
    runTask(server->commentOnKanbanTask(created.id, u"ops"_s, u"Chased them."_s));
    const KanbanTaskDetail blocked = runTask(server->kanbanTask(created.id, u"ops"_s));
    QCOMPARE(blocked.blockReason, u"Waiting for the vendor"_s);
    QCOMPARE(blocked.task.commentCount, 1);
    const KanbanTask done = runTask(server->moveKanbanTask(created.id, u"ops"_s, u"done"_s, u"Rotated"_s));
    QCOMPARE(done.result, u"Rotated"_s);
    const KanbanSnapshot snapshot = runTask(server->kanbanBoard(u"ops"_s));
    // The only seeded task here is "blocked", so "done" must hold exactly the task just finished,
    // equal to what the move returned.
    QCOMPARE(snapshot.columns[statuses.indexOf(u"done"_s)].tasks, QList<KanbanTask>{done});

    // A task that failed and is then done by hand no longer shows the failure; other moves keep it.
    QCOMPARE(runTask(server->moveKanbanTask(u"o1"_s, u"ops"_s, u"ready"_s, QString())).failure, u"No key here."_s);
    // Back to "blocked" first, so the failure has to survive several moves before "done" clears
    // it.
    runTask(server->moveKanbanTask(u"o1"_s, u"ops"_s, u"blocked"_s, u"Still no key"_s));
    QCOMPARE(runTask(server->moveKanbanTask(u"o1"_s, u"ops"_s, u"done"_s, u"Signed"_s)).failure, std::nullopt);
}

void KanbanEndpointsTest::demoBoardsRead()
{
    // The macro must expand to a string literal, as QStringLiteral works on literals at compile
    // time.
    QFile file(QStringLiteral(VODERI_SIM_DEMO_SEED));
    QVERIFY(file.open(QIODevice::ReadOnly));
    SimServer sim(SimData::fromSeed(JSONValue::parse(file.readAll())));
    // The simulator has to be listening before its address is given to the client below.
    QVERIFY(sim.listen());
    const ServerCredentials demo{ServerCredentials::Method::token, {}, {}, u"demo-token"_s};
    const auto server = DashboardServer::create({QUuid::createUuid(), u"demo"_s, sim.baseUrl().toString()}, demo);

    const KanbanDirectory directory = runTask(server->kanbanBoards());
    QVERIFY(!directory.boards.isEmpty());
    const KanbanWorkflow workflow = runTask(server->kanbanWorkflow());
    QStringList statuses;
    for (const auto &column : workflow.columns)
        statuses.append(column.id);
    // Every move the app offers for a demo task is one the demo accepts.
    const SimKanbanData seeded = sim.data().kanban;
    int moves = 0;
    for (const auto &board : directory.boards) {
        QStringList lanes;
        for (const auto &column : runTask(server->kanbanBoard(board.id)).columns) {
            lanes.append(column.id);
            for (const auto &task : column.tasks) {
                runTask(server->kanbanTask(task.id, board.id));
                // The targets come from the client's workflow and the status from its own reading
                // of the board, so a move refused here means that the two sides disagree.
                for (const auto &target : workflow.targets(task.status)) {
                    const QString outcome = outcomeOf(server->moveKanbanTask(task.id, board.id, target.id, u"Note"_s));
                    QVERIFY2(
                        outcome == u"ok", qPrintable(board.id + u' ' + task.id + u' ' + target.id + u' ' + outcome));
                    sim.data().kanban = seeded;
                    ++moves;
                }
            }
        }
        QCOMPARE(lanes, statuses);
    }
    // Keeps the test from passing on a seed whose tasks offer no move at all.
    QVERIFY(moves > 0);
}

// Runs under QCoreApplication, which gives the network code an event loop without a display. The
// moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(KanbanEndpointsTest)
#include "tst_kanbanendpoints.moc"
