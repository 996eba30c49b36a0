// The Tasks screen's pure rules: a status's label and colour, which lanes take a dropped card
// (standard and custom workflows), the drag token, filtering, the state laid over the board, a
// card's texts, the task detail's chunks of a long text, failure texts and the move sheet's form.
#include "api/DashboardServer.h"
#include "api/kanban/KanbanWorkflow.h"
#include "defaults/MemoryUserDefaults.h"
#include "design/NamedColors.h"
#include "kanban/KanbanMutationFailure.h"
#include "kanban/KanbanText.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanAssignees.h"
#include "kanbanscreens/KanbanCardContent.h"
#include "kanbanscreens/KanbanCreationKey.h"
#include "kanbanscreens/KanbanDropLane.h"
#include "kanbanscreens/KanbanEdgeScroll.h"
#include "kanbanscreens/KanbanFilter.h"
#include "kanbanscreens/KanbanMoveForm.h"
#include "kanbanscreens/KanbanStateRow.h"
#include "kanbanscreens/KanbanStatus.h"
#include "kanbanscreens/KanbanTextChunks.h"
#include "model/VoderiError.h"
#include "support/DateTexts.h"
#include "text/UuidText.h"

#include <QLocale>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// Three lanes: Inbox, Ready and Waiting; from the inbox only to ready, from ready anywhere shown.
const KanbanWorkflow &customWorkflow()
{
    // Parsed once and shared. Two of its moves lead nowhere by design: "done" is allowed from
    // triage but has no column, and "blocked" is allowed from ready but is no drag target.
    static const KanbanWorkflow workflow = KanbanWorkflow::fromJson(JSONValue::parse(R"({
        "columns": [{"key": "triage", "label": "Inbox", "drag_target": true},
                    {"key": "ready", "label": "Ready", "drag_target": true},
                    {"key": "blocked", "label": "Waiting", "drag_target": false}],
        "manual": {"triage": ["ready", "done"], "ready": ["triage", "blocked"]}})"));
    return workflow;
}

// An assignee of nullopt and one of an empty string are different inputs, and the filter tests
// need both.
KanbanTask task(const QString &id, const QString &status, std::optional<QString> assignee = std::nullopt,
    const QString &title = {}, const QString &body = {})
{
    KanbanTask task;
    task.id = id;
    task.status = status;
    // An omitted title becomes "Task d" for the id "d". Its space matters: the search for one
    // space finds that card.
    task.title = title.isEmpty() ? u"Task "_s + id : title;
    task.body = body;
    task.assignee = std::move(assignee);
    return task;
}

// Fixed, since the drag token tests compare it with literal JSON in upper and lower case.
const QUuid connection = QUuid::fromString(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"_s);

// The shared board, and its details carry the filter rows: "Release" stands in a's title and
// "RELEASE" in b's body, b has no assignee and c an empty one, e's title "Runs" has no space, and
// the last column is empty.
QList<KanbanColumn> board()
{
    return {
        {u"triage"_s, {task(u"a"_s, u"triage"_s, u"coder"_s, u"Write the Release notes"_s)}},
        {u"todo"_s, {task(u"b"_s, u"todo"_s, std::nullopt, u"Plan"_s, u"Ask about the RELEASE date"_s)}},
        {u"ready"_s, {task(u"c"_s, u"ready"_s, QString(), u"Has a space"_s), task(u"d"_s, u"ready"_s, u"writer"_s)}},
        {u"running"_s, {task(u"e"_s, u"running"_s, u"coder"_s, u"Runs"_s)}},
        {u"done"_s, {}},
    };
}

// Writes a column as "ready=c,d" and an empty one as "done=", so a column that a filter empties
// can be told from one it removes.
QStringList shownIDs(const QList<KanbanColumn> &columns)
{
    QStringList ids;
    for (const KanbanColumn &column : columns) {
        QStringList tasks;
        for (const KanbanTask &task : column.tasks)
            tasks.append(task.id);
        ids.append(column.id + u'=' + tasks.join(u','));
    }
    return ids;
}

// The defaults describe the matching source, so a row names only the part in which its token
// differs.
QList<KanbanDragToken> tokenFor(const QString &taskID, const QString &board = u"launch"_s, QUuid from = connection)
{
    return {KanbanDragToken{from, board, taskID}};
}

} // namespace

// Qt Test runs a slot once for each row that the function of the same name ending in _data adds;
// assigneeChoices has no rows and runs once. A failed check leaves only the current call, so
// anything global that a test changes must be put back before its comparisons.
class KanbanRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusLabel_data();
    void statusLabel();
    void headingLabel_data();
    void headingLabel();
    void statusColor_data();
    void statusColor();
    void dropTargets_data();
    void dropTargets();
    void dropNeedsTheSameBoardAndAShownTask_data();
    void dropNeedsTheSameBoardAndAShownTask();
    void dragTokenJson_data();
    void dragTokenJson();
    void filtering_data();
    void filtering();
    void stateRow_data();
    void stateRow();
    void cardContent_data();
    void cardContent();
    void cardTextsAreBounded_data();
    void cardTextsAreBounded();
    void assigneeChoices();
    void pickerChoices_data();
    void pickerChoices();
    void creationKey_data();
    void creationKey();
    void commentAge_data();
    void commentAge();
    void dateAndTime_data();
    void dateAndTime();
    void edgeScroll_data();
    void edgeScroll();
    void longTextChunks_data();
    void longTextChunks();
    void detailChunks_data();
    void detailChunks();
    void failureTextsAreBounded_data();
    void failureTextsAreBounded();
    void moveForm_data();
    void moveForm();
};

void KanbanRulesTest::statusLabel_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("label");

    QTest::newRow("standard column") << u"todo"_s << false << u"To do"_s;
    // "archived" has a label of its own although the standard columns do not list it.
    QTest::newRow("standard without archived") << u"archived"_s << false << u"Archived"_s;
    QTest::newRow("custom relabels") << u"blocked"_s << true << u"Waiting"_s;
    // Without a column the raw id is the label, even for a status the standard workflow knows.
    QTest::newRow("custom lacks a column") << u"review"_s << true << u"review"_s;
    QTest::newRow("case counts") << u"Done"_s << false << u"Done"_s;
    // The special label for "archived" is tied to the exact spelling; other capitals fall back to
    // the id.
    QTest::newRow("ARCHIVED is no archive") << u"ARCHIVED"_s << false << u"ARCHIVED"_s;
}

void KanbanRulesTest::statusLabel()
{
    QFETCH(QString, status);
    QFETCH(bool, custom);
    QFETCH(QString, label);
    const KanbanWorkflow &workflow = custom ? customWorkflow() : KanbanWorkflow::standard();
    // Only the columns are passed: labels do not depend on which moves a workflow allows.
    QCOMPARE(KanbanStatus::label(status, workflow.columns), label);
}

void KanbanRulesTest::headingLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("heading");

    QTest::newRow("one line") << u"In review"_s << u"In review"_s;
    // CR LF makes one space, not two, just as a lone CR or LF does.
    QTest::newRow("lines") << u"In\nreview\r\nnow\rtoday"_s << u"In review now today"_s;
    // Lines are trimmed and blank ones dropped before joining, so neither edges nor runs of breaks
    // leave extra spaces.
    QTest::newRow("blank lines and edges") << u"\n  In  \n\n \t\n review \n"_s << u"In review"_s;
    // The Unicode line and paragraph separators and U+0085 break a line as well, and would
    // otherwise split a heading.
    QTest::newRow("unicode separators") << u"In\u2028review\u2029now\u0085today"_s << u"In review now today"_s;
    // Nothing is escaped or stripped here; the characters come through as they are.
    QTest::newRow("markup keeps its characters") << u"<b>In</b>\n&amp;"_s << u"<b>In</b> &amp;"_s;
    // A label of nothing but breaks gives an empty heading; it does not fall back to the column's
    // id.
    QTest::newRow("only breaks") << u"\n\n"_s << QString();
}

void KanbanRulesTest::headingLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, heading);
    KanbanWorkflow::Column column;
    column.id = u"review"_s;
    column.label = label;
    // The label comes from a column here, and below the same text plays the id, so both sources go
    // through the same joining.
    QCOMPARE(KanbanStatus::headingLabel(u"review"_s, {column}), heading);
    // A status outside the workflow is headed by its id, on one line too.
    QCOMPARE(KanbanStatus::headingLabel(label, {}), heading);
}

void KanbanRulesTest::statusColor_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("name");

    QTest::newRow("triage") << u"triage"_s << u"purple"_s;
    QTest::newRow("todo") << u"todo"_s << u"secondary"_s;
    QTest::newRow("scheduled") << u"scheduled"_s << u"indigo"_s;
    QTest::newRow("ready") << u"ready"_s << u"blue"_s;
    QTest::newRow("running") << u"running"_s << u"cyan"_s;
    QTest::newRow("blocked") << u"blocked"_s << u"orange"_s;
    QTest::newRow("review") << u"review"_s << u"pink"_s;
    QTest::newRow("done") << u"done"_s << u"green"_s;
    QTest::newRow("archived") << u"archived"_s << u"secondary"_s;
    QTest::newRow("case counts") << u"Ready"_s << u"secondary"_s;
}

void KanbanRulesTest::statusColor()
{
    QFETCH(QString, status);
    QFETCH(QString, name);
    QCOMPARE(KanbanStatus::colorName(status), name);
    // A half-transparent grey chosen by the test. It must come back unchanged in both themes,
    // which shows that the caller's colour is used and not a fixed one.
    const QColor secondary(0x80, 0x80, 0x80, 0x9e);
    for (const bool dark : {false, true}) {
        const QColor color = KanbanStatus::color(status, dark, secondary);
        // Three kinds of expectation: the caller's colour for "secondary", two values written out
        // for "cyan", and the NamedColors entry for the rest.
        if (name == u"secondary")
            QCOMPARE(color, secondary);
        else if (name == u"cyan")
            QCOMPARE(color, QColor(dark ? 0x64d2ffu : 0x32ade6u));
        else
            QCOMPARE(color, NamedColors::named(name, dark));
    }
}

// In the standard rows no card can be dropped on scheduled, running or review, though cards can
// leave those lanes. The targets must be listed in the order of the standard columns, because the
// test collects them in that order and compares one joined string.
void KanbanRulesTest::dropTargets_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lanes");

    // Each row lists the lanes, of triage todo scheduled ready running blocked review done, that
    // take a card of that status.
    QTest::newRow("standard triage") << false << u"triage"_s << u"todo ready"_s;
    QTest::newRow("standard todo") << false << u"todo"_s << u"triage ready"_s;
    QTest::newRow("standard scheduled") << false << u"scheduled"_s << u"triage todo ready"_s;
    QTest::newRow("standard ready") << false << u"ready"_s << u"triage todo blocked done"_s;
    QTest::newRow("standard running") << false << u"running"_s << u"triage todo ready blocked done"_s;
    QTest::newRow("standard blocked") << false << u"blocked"_s << u"triage todo ready done"_s;
    QTest::newRow("standard review") << false << u"review"_s << u"triage todo ready done"_s;
    QTest::newRow("standard done") << false << u"done"_s << u"triage todo ready"_s;
    // A status the workflow does not know allows no move.
    QTest::newRow("standard unknown") << false << u"waiting"_s << QString();
    // "done" has no lane and "blocked" takes no drops here.
    QTest::newRow("custom triage") << true << u"triage"_s << u"ready"_s;
    // The workflow also allows ready to blocked, but that column is no drag target, so triage
    // alone remains.
    QTest::newRow("custom ready") << true << u"ready"_s << u"triage"_s;
    // This workflow lists no moves from blocked.
    QTest::newRow("custom blocked") << true << u"blocked"_s << QString();
}

void KanbanRulesTest::dropTargets()
{
    QFETCH(bool, custom);
    QFETCH(QString, status);
    QFETCH(QString, lanes);
    const KanbanWorkflow &workflow = custom ? customWorkflow() : KanbanWorkflow::standard();
    // The board shown holds nothing but the dragged card, in a column of its own status, so only
    // the workflow decides.
    const QList<KanbanColumn> shown{{status, {task(u"x"_s, status)}}};
    QStringList taking;
    // Goes through the standard columns for the custom workflow too. That tries lanes the custom
    // one lacks, such as done, and they must refuse the card.
    for (const KanbanWorkflow::Column &column : KanbanWorkflow::standard().columns) {
        const KanbanDropLane lane{column.id, connection, u"launch"_s};
        // An empty answer means that the lane refuses the drop.
        if (lane.taskToMove(tokenFor(u"x"_s), shown, workflow))
            taking.append(column.id);
    }
    QCOMPARE(taking.join(u' '), lanes);
}

void KanbanRulesTest::dropNeedsTheSameBoardAndAShownTask_data()
{
    QTest::addColumn<QList<KanbanDragToken>>("tokens");
    QTest::addColumn<QString>("moved");

    // The token that every other row varies: task a is in triage, from where the ready lane takes
    // it.
    const KanbanDragToken taken{connection, u"launch"_s, u"a"_s};
    QTest::newRow("taken") << QList<KanbanDragToken>{taken} << u"a"_s;
    QTest::newRow("no token") << QList<KanbanDragToken>{} << QString();
    QTest::newRow("another connection") << tokenFor(u"a"_s, u"launch"_s, QUuid::createUuid()) << QString();
    QTest::newRow("another board") << tokenFor(u"a"_s, u"ops"_s) << QString();
    // Board names are compared exactly, so "Launch" is another board than "launch".
    QTest::newRow("board differs in case") << tokenFor(u"a"_s, u"Launch"_s) << QString();
    // The id is not among the columns shown, and a lane takes just what the user can see.
    QTest::newRow("a task the filter hides") << tokenFor(u"hidden"_s) << QString();
    // Both tokens would be accepted alone. That b comes back shows that the rest of the list is
    // ignored.
    QTest::newRow("first token counts") << QList<KanbanDragToken>{tokenFor(u"b"_s).first(), taken} << u"b"_s;
    // The second token is valid but not tried: a refused first token refuses the whole drop.
    QTest::newRow("first token refused") << QList<KanbanDragToken>{tokenFor(u"e"_s, u"ops"_s).first(), taken}
                                         << QString();
    // Task c is in the ready lane already, so there is nothing to move.
    QTest::newRow("own status") << tokenFor(u"c"_s) << QString();
}

void KanbanRulesTest::dropNeedsTheSameBoardAndAShownTask()
{
    QFETCH(QList<KanbanDragToken>, tokens);
    QFETCH(QString, moved);
    // Dropped on the ready lane: triage and todo cards may come.
    const KanbanDropLane lane{u"ready"_s, connection, u"launch"_s};
    const std::optional<KanbanTask> task = lane.taskToMove(tokens, board(), KanbanWorkflow::standard());
    // A refusal is compared as an empty id, the value the refusing rows give.
    QCOMPARE(task ? task->id : QString(), moved);
}

void KanbanRulesTest::dragTokenJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");

    QTest::newRow("as written") << KanbanDragToken{connection, u"b"_s, u"t"_s}.toJson() << true;
    // Reading is lenient about the case of the hex digits and about members it does not know.
    QTest::newRow("lower-case uuid, extra member")
        << QByteArray(R"({"connection": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "board": "b", "task": "t", "x": 1})")
        << true;
    QTest::newRow("missing task") << QByteArray(
        R"({"connection": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "board": "b"})")
                                  << false;
    // QUuid itself would parse the braces, so the reader has to turn this form down explicitly.
    QTest::newRow("braced uuid") << QByteArray(
        R"({"connection": "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "board": "b", "task": "t"})")
                                 << false;
    // A number is not converted to a string; a member of the wrong type refuses the whole token.
    QTest::newRow("number board") << QByteArray(
        R"({"connection": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "board": 1, "task": "t"})")
                                  << false;
    // Whatever else is dropped on a lane, text or JSON of another shape, must yield no token and
    // not an error.
    QTest::newRow("not json") << QByteArray("<b>t</b>") << false;
    QTest::newRow("array") << QByteArray("[]") << false;
}

void KanbanRulesTest::dragTokenJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    const std::optional<KanbanDragToken> token = KanbanDragToken::fromJson(json);
    QCOMPARE(token.has_value(), reads);
    // The rows that can be read all describe this one token, so a single expected value serves
    // them.
    if (reads)
        QCOMPARE(*token, (KanbanDragToken{connection, u"b"_s, u"t"_s}));
    // Independent of the row: the written form has exactly three members, with the UUID in upper
    // case and without braces.
    const JSONValue written = JSONValue::parse(KanbanDragToken{connection, u"b"_s, u"t"_s}.toJson());
    QCOMPARE(written.object().size(), 3);
    QCOMPARE(written[u"connection"].string(), u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
}

void KanbanRulesTest::filtering_data()
{
    QTest::addColumn<QString>("search");
    // Three meanings: no value leaves the assignee out of the filter, an empty string asks for
    // unassigned tasks, and an id asks for that bot.
    QTest::addColumn<std::optional<QString>>("assignee");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("active");

    // Columns stay in the result when their last card is filtered out, hence the "done=" in every
    // row.
    const QStringList all{u"triage=a"_s, u"todo=b"_s, u"ready=c,d"_s, u"running=e"_s, u"done="_s};
    QTest::newRow("nothing") << QString() << std::optional<QString>() << all << false;
    // Task b has no assignee and c an empty one; both count as unassigned.
    QTest::newRow("unassigned: none and empty")
        << QString() << std::optional(QString())
        << QStringList{u"triage="_s, u"todo=b"_s, u"ready=c"_s, u"running="_s, u"done="_s} << true;
    QTest::newRow("one bot") << QString() << std::optional(u"coder"_s)
                             << QStringList{u"triage=a"_s, u"todo="_s, u"ready="_s, u"running=e"_s, u"done="_s} << true;
    QTest::newRow("a bot with no task") << QString() << std::optional(u"nobody"_s)
                                        << QStringList{u"triage="_s, u"todo="_s, u"ready="_s, u"running="_s, u"done="_s}
                                        << true;
    // Task a matches by its title and b by its body, each in other capitals than the search.
    QTest::newRow("title or body, any case")
        << u"release"_s << std::optional<QString>()
        << QStringList{u"triage=a"_s, u"todo=b"_s, u"ready="_s, u"running="_s, u"done="_s} << true;
    QTest::newRow("capitals find small letters")
        << u"PLAN"_s << std::optional<QString>()
        << QStringList{u"triage="_s, u"todo=b"_s, u"ready="_s, u"running="_s, u"done="_s} << true;
    // The search text is not trimmed. Tasks a, c and d have a space in the title and b has one in
    // its title or body, while "Runs" has none and drops out.
    QTest::newRow("one space") << u" "_s << std::optional<QString>()
                               << QStringList{u"triage=a"_s, u"todo=b"_s, u"ready=c,d"_s, u"running="_s, u"done="_s}
                               << true;
    // Both conditions must hold: b matches the search as well, but has no assignee.
    QTest::newRow("search and bot") << u"release"_s << std::optional(u"coder"_s)
                                    << QStringList{u"triage=a"_s, u"todo="_s, u"ready="_s, u"running="_s, u"done="_s}
                                    << true;
}

void KanbanRulesTest::filtering()
{
    QFETCH(QString, search);
    QFETCH(std::optional<QString>, assignee);
    QFETCH(QStringList, shown);
    QFETCH(bool, active);
    const KanbanFilter filter{search, assignee};
    // Tells an idle filter from one in use; a single space already counts as a search.
    QCOMPARE(filter.isActive(), active);
    QCOMPARE(shownIDs(filter.apply(board())), shown);
}

void KanbanRulesTest::stateRow_data()
{
    QTest::addColumn<KanbanStateRow::Inputs>("inputs");
    QTest::addColumn<KanbanStateRow::Value>("row");

    namespace Row = KanbanStateRow;
    // Initialised by position, so adding or reordering a field of Inputs changes what these values
    // mean without a compile error.
    const Row::Inputs loaded{false, true, false, true, true, false, true};
    // Takes the inputs by value and returns the changed copy, so each row starts from the same
    // untouched state.
    auto with = [](Row::Inputs inputs, auto change) {
        change(inputs);
        return inputs;
    };
    QTest::newRow("board with tasks") << loaded << Row::None;
    // Unavailability wins even though a board with tasks is at hand.
    QTest::newRow("unavailable first") << with(loaded, [](auto &i) { i.isUnavailable = true; }) << Row::Unavailable;
    QTest::newRow("loading boards") << Row::Inputs() << Row::LoadingBoards;
    // The same inputs as the row before plus an error: the loading row must give way, or it would
    // stay up beside the failure.
    QTest::newRow("failure instead of loading") << with(Row::Inputs(), [](auto &i) { i.hasError = true; }) << Row::None;
    QTest::newRow("no boards") << with(loaded, [](auto &i) { i.hasSelectedBoard = false; }) << Row::NoBoards;
    // Three conditions meet here: no snapshot, a refresh under way and no tasks to show.
    QTest::newRow("loading tasks") << with(loaded, [](auto &i) {
        i.hasSnapshot = false, i.isRefreshing = true, i.showsTasks = false;
    }) << Row::LoadingTasks;
    // Without a snapshot and without a refresh nothing is claimed: the board is neither loading
    // nor known to be empty.
    QTest::newRow("not refreshing yet") << with(loaded, [](auto &i) { i.hasSnapshot = false, i.showsTasks = false; })
                                        << Row::None;
    QTest::newRow("no tasks") << with(loaded, [](auto &i) { i.showsTasks = false; }) << Row::NoTasks;
    // Once a snapshot exists, a refresh does not bring the loading row back, so an empty board
    // does not flicker between two messages.
    QTest::newRow("no tasks while refreshing")
        << with(loaded, [](auto &i) { i.showsTasks = false, i.isRefreshing = true; }) << Row::NoTasks;
}

void KanbanRulesTest::stateRow()
{
    QFETCH(KanbanStateRow::Inputs, inputs);
    QFETCH(KanbanStateRow::Value, row);
    QCOMPARE(KanbanStateRow::of(inputs), row);
}

void KanbanRulesTest::cardContent_data()
{
    QTest::addColumn<KanbanTask>("task");
    QTest::addColumn<QStringList>("shown");

    // Changes a copy of a bare ready task, so a row states just the fields it is about.
    const auto with = [](auto change) {
        KanbanTask shown = task(u"t"_s, u"ready"_s);
        change(shown);
        return shown;
    };
    // shortText | failure | assignee name | working | priority | comments | progress
    QTest::newRow("bare") << with([](KanbanTask &) {}) << QStringList{{}, {}, {}, u"no"_s, {}, {}, {}};
    QTest::newRow("body stands in") << with([](KanbanTask &t) { t.body = u"Body"_s; })
                                    << QStringList{u"Body"_s, {}, {}, u"no"_s, {}, {}, {}};
    // The summary takes the card's short text when both are set; the body is the fallback.
    QTest::newRow("summary first") << with([](KanbanTask &t) { t.body = u"Body"_s, t.summary = u"Sum"_s; })
                                   << QStringList{u"Sum"_s, {}, {}, u"no"_s, {}, {}, {}};
    // A failure that is present but empty looks like no failure.
    QTest::newRow("empty failure hidden")
        << with([](KanbanTask &t) { t.failure = QString(); }) << QStringList{{}, {}, {}, u"no"_s, {}, {}, {}};
    QTest::newRow("failure") << with([](KanbanTask &t) { t.failure = u"Broke"_s; })
                             << QStringList{{}, u"Broke"_s, {}, u"no"_s, {}, {}, {}};
    QTest::newRow("known bot") << with([](KanbanTask &t) { t.assignee = u"coder"_s; })
                               << QStringList{{}, {}, u"Coder"_s, u"no"_s, {}, {}, {}};
    // An id without a profile is shown as it is, so the card does not look unassigned.
    QTest::newRow("unknown bot by id") << with([](KanbanTask &t) { t.assignee = u"ghost"_s; })
                                       << QStringList{{}, {}, u"ghost"_s, u"no"_s, {}, {}, {}};
    // A card counts as working when its status is running and it has an assignee; the next row
    // shows that the status alone is not enough.
    QTest::newRow("running with bot works")
        << with([](KanbanTask &t) { t.assignee = u"coder"_s, t.status = u"running"_s; })
        << QStringList{{}, {}, u"Coder"_s, u"yes"_s, {}, {}, {}};
    QTest::newRow("running alone does not")
        << with([](KanbanTask &t) { t.status = u"running"_s; }) << QStringList{{}, {}, {}, u"no"_s, {}, {}, {}};
    // A negative priority is shown, whereas the untouched one of the bare card is not.
    QTest::newRow("negative priority") << with([](KanbanTask &t) { t.priority = -1; })
                                       << QStringList{{}, {}, {}, u"no"_s, u"-1"_s, {}, {}};
    QTest::newRow("grouped numbers") << with([](KanbanTask &t) { t.priority = 12000, t.commentCount = 1500; })
                                     << QStringList{{}, {}, {}, u"no"_s, u"12,000"_s, u"1,500"_s, {}};
    // Completed children alone give no progress, and neither does a total of 0 in the next row, so
    // "2/0" or "0/0" cannot appear.
    QTest::newRow("progress needs a total")
        << with([](KanbanTask &t) { t.completedChildren = 2; }) << QStringList{{}, {}, {}, u"no"_s, {}, {}, {}};
    QTest::newRow("zero total") << with([](KanbanTask &t) { t.completedChildren = 0, t.totalChildren = 0; })
                                << QStringList{{}, {}, {}, u"no"_s, {}, {}, {}};
    // Unlike priority and comments, the two halves are plain numbers: "0/3000", not "0/3,000".
    QTest::newRow("no grouping in progress")
        << with([](KanbanTask &t) { t.completedChildren = 0, t.totalChildren = 3000; })
        << QStringList{{}, {}, {}, u"no"_s, {}, {}, u"0/3000"_s};
}

void KanbanRulesTest::cardContent()
{
    QFETCH(KanbanTask, task);
    QFETCH(QStringList, shown);
    // Holds the default locale of this moment. The test needs US English for "12,000" and restores
    // the old one before comparing, because a failed QCOMPARE returns at once and would leave the
    // change to later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<AgentProfile> profiles{AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt)};
    const KanbanCardContent content = KanbanCardContent::of(task, profiles);
    QLocale::setDefault(previous);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QStringList{content.shortText, content.failure, content.assigneeName,
                 content.isWorking ? u"yes"_s : u"no"_s, content.priority, content.comments, content.progress}),
        shown);
}

void KanbanRulesTest::cardTextsAreBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // The limit counts UTF-16 units of the text itself; the ellipsis comes on top, so a cut text
    // can be one longer.
    const qsizetype most = KanbanCardContent::longestText;
    const QString full(most, u'a');
    QTest::newRow("short") << u"Plan <b>it</b>"_s << u"Plan <b>it</b>"_s;
    QTest::newRow("as long as a card takes") << full << full;
    QTest::newRow("100,000 characters") << QString(100000, u'a') << full + u'…';
    // The emoji takes two units, at most - 1 and most. A cut at the limit would halve it, so the
    // cut moves back one unit and the whole emoji goes.
    QTest::newRow("a pair is not split") << QString(most - 1, u'a') + u"\U0001F600b"_s
                                         << QString(most - 1, u'a') + u'…';
    // The same for an "e" with a combining accent: the letter is the last unit that fits and the
    // accent would be cut off, so both go.
    QTest::newRow("a mark stays with its letter")
        << QString(most - 1, u'a') + u"e\u0301b"_s << QString(most - 1, u'a') + u'…';
}

void KanbanRulesTest::cardTextsAreBounded()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The text goes in as assignee, title and body. With no summary the body becomes the short
    // text, and with no profiles the assignee's name is its id, so all four shown texts meet the
    // limit.
    KanbanTask hostile = task(u"t"_s, u"ready"_s, text, text, text);
    hostile.failure = text;
    const KanbanCardContent content = KanbanCardContent::of(hostile, {});
    QCOMPARE((QStringList{content.title, content.shortText, content.failure, content.assigneeName}),
        (QStringList{shown, shown, shown, shown}));
}

void KanbanRulesTest::assigneeChoices()
{
    const QList<AgentProfile> profiles{AgentProfile(u"writer"_s, u"Writer"_s, std::nullopt),
        AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt), AgentProfile(u"coder"_s, u"Twice"_s, std::nullopt)};
    // The two spellings of é count as one choice and the first one met is kept. It also sorts as
    // the composed letter, after "zed"; by its raw first letter "e" it would stand between "coder"
    // and "writer".
    QCOMPARE(KanbanAssignees::filterChoices(profiles, {u"zed"_s, u"Zed"_s, u"coder"_s, u"e\u0301"_s, u"\u00e9"_s}),
        (QStringList{u"Zed"_s, u"coder"_s, u"writer"_s, u"zed"_s, u"e\u0301"_s}));
    // Two profiles share the id "coder", and the first one gives the name.
    QCOMPARE(KanbanAssignees::name(u"coder"_s, profiles), u"Coder"_s);
    QCOMPARE(KanbanAssignees::name(u"zed"_s, profiles), u"zed"_s);
}

void KanbanRulesTest::pickerChoices_data()
{
    QTest::addColumn<QStringList>("assignees");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QStringList>("choices");

    // The profiles are "writer" and "coder" (twice).
    QTest::newRow("profiles and board, sorted by code point") << QStringList{
        u"zed"_s, u"Zed"_s, u"coder"_s} << QString() << QStringList{u"Zed"_s, u"coder"_s, u"writer"_s, u"zed"_s};
    // The draft's assignee is offered though neither a profile nor the board knows it; otherwise
    // the picker could not show the current choice.
    QTest::newRow("the draft's own assignee")
        << QStringList{} << u"ghost"_s << QStringList{u"coder"_s, u"ghost"_s, u"writer"_s};
    // "writer" comes from profile, board and draft, and still appears once.
    QTest::newRow("a known draft assignee once")
        << QStringList{u"writer"_s} << u"writer"_s << QStringList{u"coder"_s, u"writer"_s};
    // Empty ids are left out, from the board here and from an empty draft in this row and the
    // first.
    QTest::newRow("empty ids dropped") << QStringList{QString(), u"a"_s} << QString()
                                       << QStringList{u"a"_s, u"coder"_s, u"writer"_s};
}

void KanbanRulesTest::pickerChoices()
{
    QFETCH(QStringList, assignees);
    QFETCH(QString, draft);
    QFETCH(QStringList, choices);
    const QList<AgentProfile> profiles{AgentProfile(u"writer"_s, u"Writer"_s, std::nullopt),
        AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt), AgentProfile(u"coder"_s, u"Twice"_s, std::nullopt)};
    QCOMPARE(KanbanAssignees::pickerChoices(profiles, assignees, draft), choices);
}

void KanbanRulesTest::creationKey_data()
{
    // Drafts submitted in turn, told apart by their title; "=" where the key is the one before.
    QTest::addColumn<QStringList>("drafts");
    // One sign for each submission: "_" for the first, "=" for the key before it and "+" for a new
    // one.
    QTest::addColumn<QString>("keys");

    QTest::newRow("a retry reuses the key") << QStringList{u"a"_s, u"a"_s, u"a"_s} << u"_=="_s;
    QTest::newRow("a changed draft gets a new key") << QStringList{u"a"_s, u"a"_s, u"b"_s, u"b"_s} << u"_=+="_s;
    // The third draft equals the first but must not get its key back, as only the latest draft is
    // compared.
    QTest::newRow("going back is another new draft") << QStringList{u"a"_s, u"b"_s, u"a"_s} << u"_++"_s;
    // Drafts are compared without trimming, so a trailing space makes another draft and another
    // key.
    QTest::newRow("spaces count") << QStringList{u"a"_s, u"a "_s} << u"_+"_s;
}

void KanbanRulesTest::creationKey()
{
    QFETCH(QStringList, drafts);
    QFETCH(QString, keys);
    KanbanCreationKey key;
    // Read before anything is submitted, for the last check: the first submission must not replace
    // the key the form began with.
    const QUuid first = key.current();
    QString shown;
    QList<QUuid> used;
    for (const QString &title : drafts) {
        const QUuid sent = key.submit(KanbanTaskDraft{title, {}, {}, 0});
        shown.append(used.isEmpty() ? u'_' : sent == used.last() ? u'=' : u'+');
        // The signs compare with the previous key only. This also catches a key that returns from
        // further back, which "a, b, a" would otherwise show as a plain "+".
        QVERIFY(!used.contains(sent) || sent == used.last());
        used.append(sent);
    }
    QCOMPARE(shown, keys);
    // The first submission sends the key made with the form.
    QCOMPARE(used.first(), first);
}

void KanbanRulesTest::commentAge_data()
{
    QTest::addColumn<qint64>("secondsBefore");
    QTest::addColumn<QString>("age");

    QTest::newRow("same second") << qint64(0) << u"now"_s;
    QTest::newRow("one second") << qint64(1) << u"1 second ago"_s;
    // 179 seconds are 2 minutes and 59 seconds; units are cut off, not rounded up.
    QTest::newRow("whole minutes") << qint64(179) << u"2 minutes ago"_s;
    QTest::newRow("one hour") << qint64(3600) << u"1 hour ago"_s;
    // 1,500 days are a little over four years of 365 days.
    QTest::newRow("years") << qint64(1500) * 86400 << u"4 years ago"_s;
    // 29 days are four weeks and a day, not yet a month, so weeks remain the largest unit.
    QTest::newRow("weeks before a month") << qint64(29) * 86400 << u"4 weeks ago"_s;
    // A comment stamped 90 seconds ahead of this clock. The rounding goes towards zero here too:
    // one minute, not two.
    QTest::newRow("a clock behind") << qint64(-90) << u"in 1 minute"_s;
}

void KanbanRulesTest::commentAge()
{
    QFETCH(qint64, secondsBefore);
    QFETCH(QString, age);
    // A fixed present, so the ages do not depend on the clock of the machine.
    const QDateTime now(QDate(2026, 3, 4), QTime(15, 7), Qt::UTC);
    // A negative age moves the comment into the future.
    QCOMPARE(DateTexts::relative(now.addSecs(-secondsBefore), now), age);
}

void KanbanRulesTest::dateAndTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << u"Mar 4, 3:07\u202FPM"_s;
    QTest::newRow("British English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"4 Mar, 15:07"_s;
}

void KanbanRulesTest::dateAndTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    // As in cardContent(), the default locale is restored before the comparison, which may leave
    // the function.
    const QLocale previous;
    QLocale::setDefault(locale);
    // Built without a time zone, so it is local time and reads 15:07 wherever the test runs.
    const QString written = DateTexts::monthDayTime(QDateTime(QDate(2026, 3, 4), QTime(15, 7)));
    QLocale::setDefault(previous);
    // The space before AM/PM is the locale's own, narrow or not.
    QCOMPARE(QString(written).replace(u'\u202F', u' '), QString(text).replace(u'\u202F', u' '));
}

void KanbanRulesTest::edgeScroll_data()
{
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("speed");

    QTest::newRow("middle") << 500.0 << 1000.0 << 0.0;
    // The band is 56 wide and the speed grows evenly to 900 at the edge. At 55 the pointer is 1
    // deep, which gives 900 / 56, negative for scrolling left.
    QTest::newRow("just inside the left band") << 55.0 << 1000.0 << -900.0 / 56;
    QTest::newRow("left edge") << 0.0 << 1000.0 << -900.0;
    // Beyond the edge the speed stays at its maximum instead of growing with the distance.
    QTest::newRow("left of the board") << -30.0 << 1000.0 << -900.0;
    // 28 from the right edge is 28 deep in a band of 56, so half the speed: 450.
    QTest::newRow("halfway into the right band") << 972.0 << 1000.0 << 450.0;
    QTest::newRow("right edge") << 1000.0 << 1000.0 << 900.0;
    // Two bands of 56 would overlap in a width of 80, so a band is at most half the board, 40
    // here, and the middle stays still.
    QTest::newRow("narrow board, its middle") << 40.0 << 80.0 << 0.0;
    // 10 from the edge is 30 deep in the narrowed band of 40, which gives 675.
    QTest::newRow("narrow board, near its end") << 70.0 << 80.0 << 900.0 * 30 / 40;
    // With no width the band is empty too, and the result must be 0 and not a division by zero.
    QTest::newRow("no board") << 0.0 << 0.0 << 0.0;
}

void KanbanRulesTest::edgeScroll()
{
    QFETCH(qreal, x);
    QFETCH(qreal, width);
    QFETCH(qreal, speed);
    QCOMPARE(KanbanEdgeScroll::speed(x, width), speed);
}

void KanbanRulesTest::longTextChunks_data()
{
    QTest::addColumn<QList<int>>("lengths");
    // The number of chunks on screen before a frame; "after" is the number once that frame has
    // added its share.
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("after");

    QTest::newRow("nothing") << QList<int>{} << 0 << 0;
    QTest::newRow("all shown") << QList<int>{10, 10} << 2 << 2;
    // The first three add up to 8,000 and fit. The fourth would make 8,500, which is over a
    // frame's budget, so it waits.
    QTest::newRow("as many as fit") << QList<int>{3000, 3000, 2000, 500} << 0 << 3;
    // A chunk larger than the whole budget is still added, alone; otherwise the text would never
    // get past it.
    QTest::newRow("one over the budget alone") << QList<int>{9000, 10} << 0 << 1;
    // Only what the frame adds counts, not what is already shown: chunks two and three make 8,192
    // and just fit.
    QTest::newRow("from the middle") << QList<int>{4096, 4096, 4096, 4096} << 1 << 3;
}

void KanbanRulesTest::longTextChunks()
{
    QFETCH(QList<int>, lengths);
    QFETCH(int, shown);
    QFETCH(int, after);
    QStringList chunks;
    for (const int length : lengths)
        chunks.append(QString(length, u'x'));
    QCOMPARE(KanbanTextChunks::shownAfterFrame(chunks, shown), after);
}

void KanbanRulesTest::detailChunks_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("short, ending in CR LF") << u"Plan <b>it</b>\r\n"_s;
    QTest::newRow("100,000 in CR LF lines") << u"Step <b>x</b>\u00a0😀 e\u0301\r\n"_s.repeated(4000);
    QTest::newRow("100,000 in lone CR lines") << u"Step one two\r"_s.repeated(8000);
    QTest::newRow("100,000 in separated lines") << u"Step one\u2028Step two\u2029"_s.repeated(5000);
    // The CR is at index 1023 and the LF at 1024, so a cut after 1,024 characters would separate
    // them.
    QTest::newRow("a CR LF across the first place to cut") << QString(1023, u'a') + u"\r\n"_s + QString(5000, u'b');
    // No spaces at all, so cuts must fall inside the word, yet not between a letter and its two
    // marks.
    QTest::newRow("one 100,000-character word of marked letters") << u"a\u0301\u0323"_s.repeated(33333);
    // Five units make one visible character here: two for each emoji and one for the joiner. A cut
    // inside would turn it into two pictures.
    QTest::newRow("one 100,000-character word of joined emoji") << u"👩\u200D💻"_s.repeated(20000);
    // A space every 3,001 characters, so that no cut has to fall inside a word.
    QTest::newRow("words joined by no-break spaces") << (u"word\u00a0"_s.repeated(600) + u' ').repeated(30);
    // The accent attaches to the space before it, so the place after that space, which looks like
    // a good one to cut, lies inside one visible character.
    QTest::newRow("a space before a mark") << (QString(2047, u'a') + u" \u0301"_s).repeated(40);
}

void KanbanRulesTest::detailChunks()
{
    QFETCH(QString, text);
    const QStringList chunks = KanbanTextChunks::split(text);
    // Each chunk comes next in the text, the line end between two left out, and none ends in one:
    // it would show as an empty line.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (const QString &chunk : chunks) {
        QCOMPARE(text.mid(at, chunk.size()), chunk);
        // The preferred length is a goal and four times that is the hard limit, which holds even
        // for text without a single space.
        QVERIFY(chunk.size() <= 4 * KanbanTextChunks::preferredLength);
        at += chunk.size();
        // A cut falls between two characters as the user sees them.
        graphemes.setPosition(at);
        QVERIFY2(graphemes.isAtBoundary(), qPrintable(QString::number(at)));
        // lineEndAt() gives the length of the line end at a position, and 0 where there is none.
        // An empty chunk has no last character to ask about.
        QVERIFY(chunk.isEmpty() || KanbanText::lineEndAt(chunk, chunk.size() - 1) == 0);
        // A no-break space is no place to cut.
        QVERIFY(!chunk.endsWith(u'\u00a0'));
        // Steps over one line end at most, 2 units for CR LF. For "Plan <b>it</b>" and CR LF, a
        // chunk of 14 and this step of 2 reach the text's size of 16. A second break in a row has
        // to turn up in the chunks themselves.
        if (at < text.size())
            at += KanbanText::lineEndAt(text, at);
    }
    // Together with the comparison in the loop this proves that no character is lost or doubled.
    QCOMPARE(at, text.size());
    QCOMPARE(chunks.isEmpty(), text.isEmpty());
}

void KanbanRulesTest::failureTextsAreBounded_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");
    // After the server failure's own words.
    QTest::addColumn<QString>("shown");

    const QString saved = u"\nThe change may have been saved. Check the refreshed task before submitting again."_s;
    // What is left of the limit after the failure's own words. The row with status 500 uses it as
    // well and so counts on those words being as long as for 409.
    const qsizetype room = kanbanFailureCharacters - VoderiError::server(409, QString()).message().size();
    QTest::newRow("short") << u"Not <b>allowed</b>"_s << 409 << u"Not <b>allowed</b>"_s;
    QTest::newRow("three lines") << u"a\nb\r\nc"_s << 409 << u"a\nb\r\nc"_s;
    // Three lines are kept, whatever kind of break separates them; the fourth becomes an ellipsis
    // although the text is short.
    QTest::newRow("four lines") << u"a\nb\r\nc\u2028d"_s << 409 << u"a\nb\r\nc…"_s;
    QTest::newRow("one 5,000-letter word") << QString(5000, u'W') << 409 << QString(room, u'W') + u'…';
    // The "e" is the last character with room and its accent is one too many, so both are dropped.
    QTest::newRow("a mark stays with its letter")
        << QString(room - 1, u'W') + u"e\u0301W"_s << 409 << QString(room - 1, u'W') + u'…';
    // The reason is cut first and the warning added after it, outside the limit, so a long reason
    // cannot push it out. The rows with 409 have no such warning.
    QTest::newRow("the warning of a change that may have been saved stays")
        << QString(5000, u'W') << 500 << QString(room, u'W') + u'…' + saved;
}

void KanbanRulesTest::failureTextsAreBounded()
{
    QFETCH(QString, reason);
    QFETCH(int, status);
    QFETCH(QString, shown);
    // The function takes a caught exception. The expected text starts with what the same failure
    // says without a reason, so the rows need not repeat those words.
    QCOMPARE(kanbanMutationFailureMessage(std::make_exception_ptr(VoderiError::server(status, reason))),
        VoderiError::server(status, QString()).message() + shown);
}

void KanbanRulesTest::moveForm_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("form");

    // title | target label | footer | note header | can confirm
    QTest::newRow("to ready") << u"todo"_s << u"ready"_s << QString()
                              << QStringList{u"Move task"_s, u"Ready"_s,
                                     u"Voderi can start the task automatically when a bot is assigned."_s, {},
                                     u"yes"_s};
    // The target is ready as in the row above, but leaving running takes precedence and replaces
    // the footer about automatic starts.
    QTest::newRow("running ends its run")
        << u"running"_s << u"ready"_s << QString()
        << QStringList{u"Move task"_s, u"Ready"_s, u"Moving this task ends its current worker run."_s, {}, u"yes"_s};
    // A lone tab is no summary: the note is judged without its surrounding white space. The footer
    // and the note header appear together.
    QTest::newRow("running ends its run before a note")
        << u"running"_s << u"done"_s << u"\t"_s
        << QStringList{u"Move task"_s, u"Done"_s, u"Moving this task ends its current worker run."_s,
               u"Completion summary"_s, u"no"_s};
    QTest::newRow("blocked needs a note")
        << u"ready"_s << u"blocked"_s << u" \n "_s
        << QStringList{u"Move task"_s, u"Blocked"_s, {}, u"What is blocking this task?"_s, u"no"_s};
    QTest::newRow("blocked with a note") << u"ready"_s << u"blocked"_s << u"Keys"_s
                                         << QStringList{u"Move task"_s, u"Blocked"_s, {},
                                                u"What is blocking this task?"_s, u"yes"_s};
    QTest::newRow("done needs a summary")
        << u"ready"_s << u"done"_s << QString()
        << QStringList{u"Move task"_s, u"Done"_s, {}, u"Completion summary"_s, u"no"_s};
    // The archive has a title of its own and needs no note, so it can be confirmed at once.
    QTest::newRow("archive") << u"done"_s << u"archived"_s << QString()
                             << QStringList{u"Archive task"_s, u"Archived"_s, {}, {}, u"yes"_s};
    // A target without a column is labelled by its id, and the form does not hold back the
    // confirmation.
    QTest::newRow("no column") << u"todo"_s << u"waiting"_s << QString()
                               << QStringList{u"Move task"_s, u"waiting"_s, {}, {}, u"yes"_s};
}

void KanbanRulesTest::moveForm()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, note);
    QFETCH(QStringList, form);
    // A preview store: the standard workflow, and nothing is sent.
    const ServerConnection server{QUuid::createUuid(), u"Preview"_s, u"https://preview.invalid"_s};
    // Declared before the form, which holds a pointer to it: locals are destroyed in reverse
    // order, so the store outlives the form.
    KanbanWorkspace store(
        DashboardServer::create(server, ServerCredentials()), std::make_shared<MemoryUserDefaults>(), true);
    KanbanMoveForm moveForm;
    moveForm.setStore(&store);
    moveForm.setRequest(KanbanMoveRequest{u"preview"_s, task(u"t"_s, from), to});
    moveForm.setNote(note);
    QCOMPARE((QStringList{moveForm.title(), moveForm.targetLabel(), moveForm.footer(), moveForm.noteHeader(),
                 moveForm.canConfirm() ? u"yes"_s : u"no"_s}),
        form);
    // The target alone decides this; where the task comes from does not matter.
    QCOMPARE(moveForm.isArchive(), to == u"archived");
}

// Runs on a QCoreApplication, so these rules can be tested without a display. The include below is
// needed because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(KanbanRulesTest)
#include "tst_kanbanrules.moc"
