/*
 * Checks how the kanban models read JSON replies and how a draft is written back, without a
 * server. Rows supply JSON text, the fromJson readers turn it into values, and the tests compare
 * fields or ask refuses whether the reply was turned down. Two rules run through the tables: a
 * missing or malformed required member refuses the whole reply with invalidResponse, while an
 * optional member of the wrong kind quietly falls back to its default. The draft test covers the
 * other direction, from a typed title to the members that are sent.
 */
#include "api/kanban/KanbanDirectory.h"
#include "api/kanban/KanbanSnapshot.h"
#include "api/kanban/KanbanTaskDetail.h"
#include "api/kanban/KanbanTaskDraft.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

JSONValue json(const QByteArray &text)
{
    return JSONValue::parse(text);
}

// A task object with the three required members and the given extra members (JSON text
// without braces).
JSONValue taskWith(const QByteArray &members)
{
    return json(R"({"id":"t1","title":"Plan","status":"todo")" + (members.isEmpty() ? "" : "," + members) + "}");
}

// Runs a reader and names what it refused, for tables whose rows either read or fail.
template <typename Read> bool refuses(Read read)
{
    // Other exception types are not caught here, so they fail the test instead of counting as a
    // refusal.
    try {
        read();
    } catch (const VoderiError &error) {
        // A VoderiError of another kind gives false, the same answer as a successful read.
        return error.is(VoderiError::Kind::invalidResponse);
    }
    return false;
}

// Takes milliseconds, whereas the JSON holds seconds: 1700000000 in a reply corresponds to
// 1700000000000 here.
QDateTime utcMillis(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

} // namespace

// Most slots are table tests with a _data partner that supplies their rows; those without one run
// a single time.
class KanbanModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boardName_data();
    void boardName();
    void directory_data();
    void directory();
    void taskRequiredMembers_data();
    void taskRequiredMembers();
    void taskDefaults();
    void taskMembers();
    void wholeNumbers_data();
    void wholeNumbers();
    void timestamps_data();
    void timestamps();
    void progress_data();
    void progress();
    void snapshotShape_data();
    void snapshotShape();
    void snapshotKeepsTheServersGrouping();
    void assignees_data();
    void assignees();
    void detail();
    void detailRefusals_data();
    void detailRefusals();
    void blockReason_data();
    void blockReason();
    void draft_data();
    void draft();
};

void KanbanModelsTest::boardName_data()
{
    QTest::addColumn<QByteArray>("board");
    QTest::addColumn<QString>("name");
    // The name is chosen in a fixed order: "name", then "display_name", then the slug. The first
    // that is text and not blank wins.
    QTest::newRow("name") << QByteArray(R"({"slug":"ops","name":"Ops","display_name":"Operations"})") << "Ops";
    QTest::newRow("blank name, display name")
        << QByteArray(R"({"slug":"ops","name":"   ","display_name":"Ops team"})") << "Ops team";
    QTest::newRow("name of another kind")
        << QByteArray(R"({"slug":"ops","name":7,"display_name":"Ops team"})") << "Ops team";
    // In the raw string \n and \t are JSON escapes, so the reader sees a real newline and tab,
    // which count as blank.
    QTest::newRow("both blank") << QByteArray(R"({"slug":"ops","name":" ","display_name":"\n\t"})") << "ops";
    QTest::newRow("neither") << QByteArray(R"({"slug":"ops"})") << "ops";
    // Blanks matter only in deciding whether a name is usable; the chosen name is kept untrimmed.
    QTest::newRow("spaces kept") << QByteArray(R"({"slug":"ops","name":" Ops "})") << " Ops ";
    QTest::newRow("no-break space is blank") << QByteArray("{\"slug\":\"ops\",\"name\":\"\u00a0\u2028\"}") << "ops";
}

void KanbanModelsTest::boardName()
{
    QFETCH(QByteArray, board);
    QFETCH(QString, name);
    const KanbanBoard read = KanbanBoard::fromJson(json(board));
    QCOMPARE(read.id, u"ops"_s);
    QCOMPARE(read.name, name);
}

void KanbanModelsTest::directory_data()
{
    QTest::addColumn<QByteArray>("reply");
    // When this is false the two columns after it are placeholders, since the test returns before
    // it looks at them.
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QStringList>("slugs");
    QTest::addColumn<std::optional<QString>>("current");
    // No value stands for a missing or unusable "current". An empty text that was sent is kept as
    // an empty text, so the two stay distinct.
    const auto none = std::optional<QString>();
    QTest::newRow("empty") << QByteArray(R"({"boards":[]})") << true << QStringList() << none;
    QTest::newRow("empty current") << QByteArray(R"({"boards":[],"current":""})") << true << QStringList()
                                   << std::optional(QString());
    QTest::newRow("current of another kind")
        << QByteArray(R"({"boards":[],"current":1})") << true << QStringList() << none;
    // The order of the reply is kept, b before a, and "current" is not checked against the boards,
    // so it may name one that is not listed.
    QTest::newRow("server order, unknown current")
        << QByteArray(R"({"boards":[{"slug":"b"},{"slug":"a"}],"current":"gone"})") << true << QStringList{"b", "a"}
        << std::optional(u"gone"_s);
    // One bad board refuses the whole directory; it is not skipped.
    QTest::newRow("board without slug") << QByteArray(R"({"boards":[{"slug":"a"},{"name":"B"}]})") << false
                                        << QStringList() << none;
    QTest::newRow("empty slug") << QByteArray(R"({"boards":[{"slug":""}]})") << false << QStringList() << none;
    QTest::newRow("slug of another kind") << QByteArray(R"({"boards":[{"slug":3}]})") << false << QStringList() << none;
    QTest::newRow("board not an object") << QByteArray(R"({"boards":["a"]})") << false << QStringList() << none;
    // Slugs identify boards, so a repeat is refused even when the other members differ.
    QTest::newRow("repeated slug") << QByteArray(R"({"boards":[{"slug":"a"},{"slug":"a","name":"A"}]})") << false
                                   << QStringList() << none;
    QTest::newRow("no boards") << QByteArray(R"({"current":"a"})") << false << QStringList() << none;
    QTest::newRow("boards not an array") << QByteArray(R"({"boards":{}})") << false << QStringList() << none;
    QTest::newRow("array") << QByteArray("[]") << false << QStringList() << none;
}

void KanbanModelsTest::directory()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, reads);
    QFETCH(QStringList, slugs);
    QFETCH(std::optional<QString>, current);
    if (!reads) {
        // Reads inside the lambda, because refuses has to make the call itself in order to catch
        // what it throws.
        QVERIFY(refuses([&] { KanbanDirectory::fromJson(json(reply)); }));
        return;
    }
    const KanbanDirectory directory = KanbanDirectory::fromJson(json(reply));
    QStringList read;
    for (const auto &board : directory.boards)
        read.append(board.id);
    QCOMPARE(read, slugs);
    QCOMPARE(directory.current, current);
}

void KanbanModelsTest::taskRequiredMembers_data()
{
    QTest::addColumn<QByteArray>("task");
    QTest::addColumn<bool>("reads");
    // A title may be empty but must be present and be text. The id and the status must also be
    // non-empty.
    QTest::newRow("empty title") << QByteArray(R"({"id":"t","title":"","status":"todo"})") << true;
    QTest::newRow("no title") << QByteArray(R"({"id":"t","status":"todo"})") << false;
    QTest::newRow("title of another kind") << QByteArray(R"({"id":"t","title":null,"status":"todo"})") << false;
    QTest::newRow("empty status") << QByteArray(R"({"id":"t","title":"x","status":""})") << false;
    QTest::newRow("no status") << QByteArray(R"({"id":"t","title":"x"})") << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":1,"title":"x","status":"todo"})") << false;
    QTest::newRow("empty id") << QByteArray(R"({"id":"","title":"x","status":"todo"})") << false;
    QTest::newRow("array") << QByteArray(R"([{"id":"t","title":"x","status":"todo"}])") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void KanbanModelsTest::taskRequiredMembers()
{
    QFETCH(QByteArray, task);
    QFETCH(bool, reads);
    // Covers both directions at once: a readable row must not throw, and an unreadable one must
    // throw the right kind.
    QCOMPARE(refuses([&] { KanbanTask::fromJson(json(task)); }), !reads);
}

void KanbanModelsTest::taskDefaults()
{
    const KanbanTask task = KanbanTask::fromJson(taskWith({}));
    // Filled with just the required members, so the comparison pins the type's own defaults for
    // all the others.
    KanbanTask expected;
    expected.id = u"t1"_s;
    expected.title = u"Plan"_s;
    expected.status = u"todo"_s;
    QCOMPARE(task, expected);

    // Optional members of the wrong kind take the same defaults.
    const KanbanTask wrongKinds = KanbanTask::fromJson(taskWith(R"("body":1,"assignee":2,"priority":"3",
        "latest_summary":[],"result":{},"last_failure_error":false,"created_at":"2026-01-01T00:00:00Z",
        "comment_count":"4","progress":"1/2")"));
    QCOMPARE(wrongKinds, expected);
}

void KanbanModelsTest::taskMembers()
{
    // Several members land in fields with other names: "latest_summary" in summary,
    // "last_failure_error" in failure, and "done" and "total" in the two child counts. The unknown
    // member is ignored.
    const KanbanTask task = KanbanTask::fromJson(taskWith(R"("body":"Steps","assignee":"coder","priority":-3,
        "latest_summary":"Half way","result":"Shipped","last_failure_error":"boom","created_at":1700000000,
        "comment_count":2,"progress":{"done":1,"total":4},"unknown":true)"));
    QCOMPARE(task.body, u"Steps"_s);
    QCOMPARE(task.assignee, u"coder"_s);
    QCOMPARE(task.priority, -3);
    QCOMPARE(task.summary, u"Half way"_s);
    QCOMPARE(task.result, u"Shipped"_s);
    QCOMPARE(task.failure, u"boom"_s);
    QCOMPARE(task.createdAt, utcMillis(1700000000000));
    QCOMPARE(task.commentCount, 2);
    QCOMPARE(task.completedChildren, 1);
    QCOMPARE(task.totalChildren, 4);

    // An empty assignee is nobody; an empty failure text is still a failure.
    const KanbanTask empties = KanbanTask::fromJson(taskWith(R"("assignee":"","last_failure_error":"")"));
    QCOMPARE(empties.assignee, std::nullopt);
    QCOMPARE(empties.failure, QString());
}

void KanbanModelsTest::wholeNumbers_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("read");
    // A fraction is not rounded: 2.5 gives the default 0, not 2 or 3.
    QTest::newRow("priority fraction") << QByteArray("priority") << QByteArray("2.5") << qint64(0);
    QTest::newRow("priority negative") << QByteArray("priority") << QByteArray("-3") << qint64(-3);
    QTest::newRow("priority written with a point") << QByteArray("priority") << QByteArray("3.0") << qint64(3);
    QTest::newRow("priority too large") << QByteArray("priority") << QByteArray("1e300") << qint64(0);
    // 2^63 is one more than the largest qint64, so it falls back to 0 instead of overflowing.
    QTest::newRow("priority 2^63") << QByteArray("priority") << QByteArray("9223372036854775808") << qint64(0);
    // This value would fit a qint64, yet it reads as 0 too, so the lower limit is itself excluded.
    QTest::newRow("priority -2^63") << QByteArray("priority") << QByteArray("-9223372036854775808") << qint64(0);
    // Equals 2^63 - 1024, the largest double below 2^63, since doubles in that range lie 1024
    // apart. It must read exactly, which puts the upper limit as close as a double allows.
    QTest::newRow("priority just below 2^63")
        << QByteArray("priority") << QByteArray("9223372036854774784") << qint64(9223372036854774784);
    // A count cannot be negative, so -4 becomes 0, while a priority of -3 is kept.
    QTest::newRow("comments negative") << QByteArray("comment_count") << QByteArray("-4") << qint64(0);
    QTest::newRow("comments with a point") << QByteArray("comment_count") << QByteArray("3.0") << qint64(3);
    QTest::newRow("comments fraction") << QByteArray("comment_count") << QByteArray("3.5") << qint64(0);
}

void KanbanModelsTest::wholeNumbers()
{
    QFETCH(QByteArray, member);
    QFETCH(QByteArray, value);
    QFETCH(qint64, read);
    // Builds one member as text, for example "comment_count":3.5, so numbers reach the parser
    // exactly as the row writes them.
    const KanbanTask task = KanbanTask::fromJson(taskWith('"' + member + "\":" + value));
    QCOMPARE(member == "priority" ? task.priority : task.commentCount, read);
}

void KanbanModelsTest::timestamps_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QDateTime>("date");
    // Fractions of a second survive to the millisecond: .5 becomes 500 ms, and -1.25 below becomes
    // -1250 ms, before 1970.
    QTest::newRow("half second") << QByteArray("1700000000.5") << utcMillis(1700000000500);
    QTest::newRow("before 1970") << QByteArray("-1.25") << utcMillis(-1250);
    // Zero is a real time, the start of 1970, and must not be taken for a missing one.
    QTest::newRow("zero") << QByteArray("0") << utcMillis(0);
    // Numbers alone are read as times. An invalid QDateTime in this column means that the task
    // should have none.
    QTest::newRow("date text") << QByteArray(R"("2023-11-14T22:13:20Z")") << QDateTime();
    QTest::newRow("seconds as text") << QByteArray(R"("1700000000")") << QDateTime();
    // Far outside what a date can hold, so it gives no time rather than an overflowed one.
    QTest::newRow("beyond any date") << QByteArray("1e300") << QDateTime();
}

void KanbanModelsTest::timestamps()
{
    QFETCH(QByteArray, value);
    QFETCH(QDateTime, date);
    const KanbanTask task = KanbanTask::fromJson(taskWith(R"("created_at":)" + value));
    // Compares presence first. The value is dereferenced only when the row expects one, and by
    // then this check has made sure that it exists.
    QCOMPARE(task.createdAt.has_value(), date.isValid());
    if (date.isValid())
        QCOMPARE(*task.createdAt, date);
}

void KanbanModelsTest::progress_data()
{
    QTest::addColumn<QByteArray>("progress");
    QTest::addColumn<std::optional<qint64>>("done");
    QTest::addColumn<std::optional<qint64>>("total");
    // The two counts are read independently, so one can be present without the other.
    QTest::newRow("only done") << QByteArray(R"({"done":2})") << std::optional<qint64>(2) << std::optional<qint64>();
    // An unusable count becomes no value here, unlike a task's priority or comment count, which
    // become 0. That keeps "unknown" apart from "none done".
    QTest::newRow("fraction") << QByteArray(R"({"done":1.5,"total":4})") << std::optional<qint64>()
                              << std::optional<qint64>(4);
    QTest::newRow("array") << QByteArray(R"([2,4])") << std::optional<qint64>() << std::optional<qint64>();
    QTest::newRow("text") << QByteArray(R"("2/4")") << std::optional<qint64>() << std::optional<qint64>();
}

void KanbanModelsTest::progress()
{
    QFETCH(QByteArray, progress);
    QFETCH(std::optional<qint64>, done);
    QFETCH(std::optional<qint64>, total);
    const KanbanTask task = KanbanTask::fromJson(taskWith(R"("progress":)" + progress));
    QCOMPARE(task.completedChildren, done);
    QCOMPARE(task.totalChildren, total);
}

void KanbanModelsTest::snapshotShape_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("reads");
    // A board may have no columns, but the array itself must be there, and each column in it needs
    // a non-empty name and an array of tasks.
    QTest::newRow("no columns") << QByteArray(R"({"columns":[]})") << true;
    QTest::newRow("empty column") << QByteArray(R"({"columns":[{"name":"todo","tasks":[]}]})") << true;
    QTest::newRow("column without tasks") << QByteArray(R"({"columns":[{"name":"todo"}]})") << false;
    QTest::newRow("tasks of another kind") << QByteArray(R"({"columns":[{"name":"todo","tasks":{}}]})") << false;
    QTest::newRow("column without name") << QByteArray(R"({"columns":[{"tasks":[]}]})") << false;
    QTest::newRow("empty column name") << QByteArray(R"({"columns":[{"name":"","tasks":[]}]})") << false;
    QTest::newRow("column not an object") << QByteArray(R"({"columns":["todo"]})") << false;
    QTest::newRow("repeated column") << QByteArray(
        R"({"columns":[{"name":"todo","tasks":[]},{"name":"todo","tasks":[]}]})")
                                     << false;
    // Ids must be unique across the whole board and not just within a column, so a task listed
    // under two statuses refuses the reply.
    QTest::newRow("task in two columns") << QByteArray(R"({"columns":[
        {"name":"todo","tasks":[{"id":"t","title":"","status":"todo"}]},
        {"name":"done","tasks":[{"id":"t","title":"","status":"done"}]}]})")
                                         << false;
    QTest::newRow("task twice in a column") << QByteArray(R"({"columns":[{"name":"todo","tasks":[
        {"id":"t","title":"a","status":"todo"},{"id":"t","title":"b","status":"todo"}]}]})")
                                            << false;
    // A task that cannot be read refuses the whole snapshot instead of leaving a gap in its
    // column.
    QTest::newRow("unreadable task") << QByteArray(
        R"({"columns":[{"name":"todo","tasks":[{"id":1,"title":"a","status":"todo"}]}]})")
                                     << false;
    QTest::newRow("no columns member") << QByteArray(R"({"assignees":[]})") << false;
    QTest::newRow("columns of another kind") << QByteArray(R"({"columns":{}})") << false;
}

void KanbanModelsTest::snapshotShape()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, reads);
    QCOMPARE(refuses([&] { KanbanSnapshot::fromJson(json(reply)); }), !reads);
}

void KanbanModelsTest::snapshotKeepsTheServersGrouping()
{
    const KanbanSnapshot snapshot = KanbanSnapshot::fromJson(json(R"({"columns":[
        {"name":"done","tasks":[{"id":"b","title":"B","status":"todo"},{"id":"a","title":"A","status":"done"}]},
        {"name":"todo","tasks":[]}]})"));
    QCOMPARE(snapshot.columns.size(), 2);
    QCOMPARE(snapshot.columns[0].id, u"done"_s);
    QCOMPARE(snapshot.columns[0].tasks.size(), 2);
    QCOMPARE(snapshot.columns[0].tasks[0].id, u"b"_s);
    QCOMPARE(snapshot.columns[0].tasks[0].status, u"todo"_s);
    QCOMPARE(snapshot.columns[1], (KanbanColumn{u"todo"_s, {}}));
    // The reply has no "assignees" member, which reads as an empty list and is no reason to
    // refuse.
    QCOMPARE(snapshot.assignees, QStringList());
}

void KanbanModelsTest::assignees_data()
{
    QTest::addColumn<QByteArray>("assignees");
    QTest::addColumn<QStringList>("read");
    // Entries that are not text are dropped one by one, while repeats and order are kept, so the
    // list may hold the same name twice.
    QTest::newRow("texts kept as sent") << QByteArray(R"(["a",1,"b","a"])") << QStringList{"a", "b", "a"};
    QTest::newRow("empty text kept") << QByteArray(R"(["",null])") << QStringList{""};
    QTest::newRow("not an array") << QByteArray(R"("a")") << QStringList();
}

void KanbanModelsTest::assignees()
{
    QFETCH(QByteArray, assignees);
    QFETCH(QStringList, read);
    QCOMPARE(KanbanSnapshot::fromJson(json(R"({"columns":[],"assignees":)" + assignees + "}")).assignees, read);
}

void KanbanModelsTest::detail()
{
    const KanbanTaskDetail detail = KanbanTaskDetail::fromJson(json(R"({
        "task":{"id":"t1","title":"Plan","status":"blocked","comment_count":2},
        "comments":[{"id":2,"author":"ann","body":"first","created_at":1700000000.25},{"id":1}],
        "runs":[{"id":7,"profile":"coder","outcome":"failed","status":"ended","summary":"s","error":"e",
                 "started_at":1700000001},
                {"id":8,"profile":"","status":"running"},
                {"id":9,"outcome":3,"status":4}],
        "events":[{"kind":"blocked","payload":{"reason":"Waiting for keys"}}]})"));
    QCOMPARE(detail.task.id, u"t1"_s);
    QCOMPARE(detail.comments.size(), 2);
    // Comments keep the order of the reply, here id 2 before id 1, and the time keeps its quarter
    // second as 250 ms.
    QCOMPARE(detail.comments[0], (KanbanTaskDetail::Comment{2, u"ann"_s, u"first"_s, utcMillis(1700000000250)}));
    // A comment needs just its id; the author and body default to empty text and the time to none.
    QCOMPARE(detail.comments[1], (KanbanTaskDetail::Comment{1, {}, {}, std::nullopt}));
    QCOMPARE(detail.runs.size(), 3);
    // An outcome that is present wins, so this run's status "ended" does not appear.
    QCOMPARE(
        detail.runs[0], (KanbanTaskDetail::Run{7, u"coder"_s, u"failed"_s, u"s"_s, u"e"_s, utcMillis(1700000001000)}));
    // The status stands in for a missing outcome; an empty profile is still a profile.
    QCOMPARE(detail.runs[1], (KanbanTaskDetail::Run{8, QString(), u"running"_s, {}, std::nullopt, std::nullopt}));
    // Neither the outcome nor the status is text here, which leaves an empty outcome.
    QCOMPARE(detail.runs[2].outcome, QString());
    QCOMPARE(detail.runs[2].profile, std::nullopt);
    QCOMPARE(detail.blockReason, u"Waiting for keys"_s);

    // Comments and runs of the wrong kind read as empty lists, whereas the task itself is
    // required.
    const KanbanTaskDetail bare
        = KanbanTaskDetail::fromJson(json(R"({"task":{"id":"t","title":"","status":"todo"},"comments":{},"runs":1})"));
    QVERIFY(bare.comments.isEmpty() && bare.runs.isEmpty() && !bare.blockReason);
}

void KanbanModelsTest::detailRefusals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no task") << QByteArray(R"({"comments":[]})");
    QTest::newRow("unreadable task") << QByteArray(R"({"task":{"id":5,"title":"","status":"todo"}})");
    QTest::newRow("not an object") << QByteArray(R"([{"task":{"id":"t","title":"","status":"todo"}}])");
    // One unreadable comment refuses the whole detail, even after a good one. Ids must be whole
    // numbers, so the text "2" is not converted.
    QTest::newRow("comment id text") << QByteArray(
        R"({"task":{"id":"t","title":"","status":"todo"},"comments":[{"id":1},{"id":"2"}]})");
    QTest::newRow("comment not an object")
        << QByteArray(R"({"task":{"id":"t","title":"","status":"todo"},"comments":["hi"]})");
    // A fractional id is an error and not a default, because 0 in its place would look like a real
    // id.
    QTest::newRow("run id fraction") << QByteArray(
        R"({"task":{"id":"t","title":"","status":"todo"},"runs":[{"id":1.5}]})");
    QTest::newRow("run without id") << QByteArray(
        R"({"task":{"id":"t","title":"","status":"todo"},"runs":[{"status":"ok"}]})");
}

void KanbanModelsTest::detailRefusals()
{
    QFETCH(QByteArray, reply);
    QVERIFY(refuses([&] { KanbanTaskDetail::fromJson(json(reply)); }));
}

void KanbanModelsTest::blockReason_data()
{
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<std::optional<QString>>("reason");
    const auto none = std::optional<QString>();
    // The newest block event alone decides. When it carries no reason the answer is none, and the
    // older reason "A" is not brought back.
    QTest::newRow("newest block event has no payload")
        << QByteArray(R"([{"kind":"blocked","payload":{"reason":"A"}},{"kind":"block"}])") << none;
    // Both "block" and "blocked" count as block events, and events of other kinds are passed over
    // even if they carry a reason.
    QTest::newRow("later events of other kinds")
        << QByteArray(R"([{"kind":"block","payload":{"reason":"B"}},{"kind":"moved","payload":{"reason":"C"}}])")
        << std::optional(u"B"_s);
    // Newest means last in the array; the events here have no times to go by.
    QTest::newRow("newest of two") << QByteArray(
        R"([{"kind":"blocked","payload":{"reason":"A"}},{"kind":"blocked","payload":{"reason":"B"}}])")
                                   << std::optional(u"B"_s);
    QTest::newRow("reason of another kind") << QByteArray(R"([{"kind":"blocked","payload":{"reason":1}}])") << none;
    QTest::newRow("payload of another kind") << QByteArray(R"([{"kind":"blocked","payload":"A"}])") << none;
    // An empty reason that was sent stays an empty text, distinct from no reason.
    QTest::newRow("empty reason") << QByteArray(R"([{"kind":"blocked","payload":{"reason":""}}])")
                                  << std::optional(QString());
    // The capital letter keeps the first event from matching. The bare text after it is skipped
    // rather than refused, so a malformed event does not cost the reader the task.
    QTest::newRow("kinds compare exactly")
        << QByteArray(R"([{"kind":"Blocked","payload":{"reason":"A"}},"blocked"])") << none;
    QTest::newRow("no events") << QByteArray("[]") << none;
    QTest::newRow("events of another kind") << QByteArray(R"({"kind":"blocked","payload":{"reason":"A"}})") << none;
}

void KanbanModelsTest::blockReason()
{
    QFETCH(QByteArray, events);
    QFETCH(std::optional<QString>, reason);
    const JSONValue reply = json(R"({"task":{"id":"t","title":"","status":"blocked"},"events":)" + events + "}");
    QCOMPARE(KanbanTaskDetail::fromJson(reply).blockReason, reason);
}

void KanbanModelsTest::draft_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("sentTitle");
    QTest::newRow("plain") << "Ship it" << true << "Ship it";
    // The blanks are cut from the title that is sent, not from the draft's own title.
    QTest::newRow("surrounded") << " \tShip it\n" << true << "Ship it";
    QTest::newRow("spaces and a newline") << "  \n " << false << "";
    QTest::newRow("empty") << "" << false << "";
    // Paragraph separator, ideographic space and next line count as blank, so the check covers
    // more than ASCII whitespace.
    QTest::newRow("unicode separators") << u"\u2029\u3000\u0085"_s << false << "";
}

void KanbanModelsTest::draft()
{
    QFETCH(QString, title);
    QFETCH(bool, valid);
    QFETCH(QString, sentTitle);
    // The body keeps its blanks and the priority may be negative; neither affects whether the
    // draft is valid.
    const KanbanTaskDraft draft{title, u" body "_s, QString(), -2};
    QCOMPARE(draft.isValid(), valid);
    // Built for invalid drafts as well, with an empty title, so writing the JSON is no check in
    // itself and isValid has to be asked separately.
    QCOMPARE(JSONValue(draft.jsonObject()),
        JSONValue(JSONObject{{"title", sentTitle}, {"body", " body "}, {"assignee", ""}, {"priority", -2}}));
}

QTEST_GUILESS_MAIN(KanbanModelsTest)
#include "tst_kanbanmodels.moc"
