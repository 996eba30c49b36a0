// The task detail, the task editor, the move sheet and the live chats above the board, against
// voderi-sim, driven by objectName on a seed whose texts hold markup: a task opens with its runs
// and comments and is read again on the clock, a comment is posted, tasks are moved with a note and
// archived, created (a retry keeps its idempotency key, a new draft gets a new one) and edited (what
// Save sends, character for character, after keys and clicks as a keyboard and a mouse send them),
// a refused change shows its reason in a few lines, and a running chat's chip opens that chat.
#include "KanbanScreenFixture.h"
#include "RichTextWalk.h"
#include "conversation/Conversation.h"
#include "kanbanscreens/KanbanCardContent.h"
#include "model/AgentWorkspace.h"

#include <QClipboard>
#include <QPointer>
#include <QQuickStyle>

#include <optional>

using namespace Qt::StringLiterals;
using namespace QuickTestSupport;
using namespace std::chrono_literals;

namespace {

// A missing item reads as "(missing)" and not as an empty text, so a comparison with QString()
// also proves that the item exists. The item is looked up anew on each call, which lets a wait
// loop use this while sheets come and go.
QString textOf(const QString &name)
{
    QQuickItem *item = findItem(name);
    return item ? item->property("text").toString() : u"(missing)"_s;
}

// Writes the text property directly, with no focus, key events or caret movement. That is enough
// to see how the sheet reacts to a text; tests of real input use typeKeys() instead. If the item
// is missing, QVERIFY2 marks the test as failed but returns only from this helper, so the calling
// test runs on.
void type(const QString &name, const QString &text)
{
    QQuickItem *item = findItem(name);
    QVERIFY2(item, qPrintable(name));
    item->setProperty("text", text);
}

// With its leading slash, as requestCount() is given it. injectFault() is given its paths without
// one, hence the mid(1) where this path is used for a fault.
const QString detailPath = u"/api/plugins/kanban/tasks/t1"_s;

// Changes the task in the simulator's data and not in the app, so the new title can reach the
// screen only through another read. Tests use it as a marker for which read is being shown.
void renameT1(KanbanScreenFixture &fixture, const QString &title)
{
    fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"title"_s, title);
}

// Thirty numbered lines.
QString longText()
{
    // 9 lines of 6 characters, 21 of 7 and 29 breaks make 230 characters.
    QStringList lines;
    for (int line = 1; line <= 30; ++line)
        lines.append(u"Line "_s + QString::number(line));
    return lines.join(u'\n');
}

// The part of the item's scene rectangle that its clipping ancestors let show.
QRectF visibleSceneRect(const QQuickItem *item)
{
    // Works in scene coordinates, because each ancestor has a coordinate system of its own and the
    // rectangles could not be intersected otherwise.
    QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        // Ancestors that do not clip are skipped, as their children may draw outside them. Once
        // the intersection is empty it stays empty, which callers read as "not visible at all".
        if (above->clip())
            shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

// A key as a keyboard sends it while `modifierKey` is held: the modifier goes down, the key goes
// down and up with the modifier in its state, then the modifier goes up.
void chord(QWindow *window, Qt::Key modifierKey, Qt::Key key, const QString &text)
{
    // Anything other than Shift counts as Control, so these are the two modifiers that can be
    // passed.
    const Qt::KeyboardModifiers held = modifierKey == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
    // The modifier's own press carries no modifier yet, while its release below still carries it.
    // The last argument marks the event as no auto-repeat.
    QTest::simulateEvent(window, true, modifierKey, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(window, true, key, held, text, false);
    QTest::simulateEvent(window, false, key, held, text, false);
    QTest::simulateEvent(window, false, modifierKey, held, QString(), false);
}

// Ctrl and a letter, as a keyboard sends them.
void control(QWindow *window, Qt::Key letter)
{
    // Control characters count from 1 for A, so Ctrl+A carries U+0001, Ctrl+V U+0016 and Ctrl+Z
    // U+001A. Only the keys A to Z give a meaningful result.
    chord(window, Qt::Key_Control, letter, QString(QChar(letter - Qt::Key_A + 1)));
}

// Types ASCII text key by key as a keyboard does: a capital with Shift held, a line break with
// Return.
void typeKeys(QWindow *window, const QString &text)
{
    for (const QChar character : text) {
        if (character == u'\n') {
            QTest::simulateEvent(window, true, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
            QTest::simulateEvent(window, false, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
        } else if (character.isUpper()) {
            // For A to Z the Qt key code equals the character code, so the capital can be cast as
            // it is.
            chord(window, Qt::Key_Shift, Qt::Key(character.unicode()), character);
        } else {
            // Digits and the space have no upper case and keep their code, which is their key code
            // as well. Characters that need Shift without being letters, such as "!", would be
            // sent here without it.
            const auto key = Qt::Key(character.toUpper().unicode());
            QTest::simulateEvent(window, true, key, Qt::NoModifier, character, false);
            QTest::simulateEvent(window, false, key, Qt::NoModifier, character, false);
        }
    }
}

// The first text edit in the item's tree.
QQuickItem *textEditIn(QQuickItem *item)
{
    // The item itself counts, so a name may sit on the edit or on a wrapper around it. A null item
    // comes straight back, which is how an unknown name ends as null in areaOf() and why callers
    // check the result. inherits() also accepts types derived from the text edit, such as the
    // TextArea control.
    if (!item || item->inherits("QQuickTextEdit"))
        return item;
    // Depth first, in child order: the whole subtree of one child is searched before the next
    // child is looked at.
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *edit = textEditIn(child))
            return edit;
    }
    return nullptr;
}

// The text area of a kanban field.
QQuickItem *areaOf(const QString &field)
{
    // The named field may be larger than its edit or scroll it, so tests ask the field for its
    // visible size and the edit for the caret, the selection and the content height.
    return textEditIn(findItem(field));
}

// `unit` repeated to about `length` characters, whole units only.
QString repeated(const QString &unit, qsizetype length)
{
    // Counts UTF-16 units, and an emoji takes two of them. A unit of 20 gives 5,000 copies and
    // exactly 100,000; a unit of 21 gives 4,761 copies and 99,981. The unit must not be empty, as
    // its size is the divisor.
    return unit.repeated(length / unit.size());
}

// The scene rectangle that the item's scrolling ancestors show of it.
QRectF shownBySheet(const QQuickItem *item, const QRectF &rect)
{
    // `rect` is in the item's own coordinates, so a part such as the caret can be checked. Unlike
    // visibleSceneRect(), this one intersects with flickables whether or not they clip.
    QRectF shown = item->mapRectToScene(rect);
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->inherits("QQuickFlickable"))
            shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

// Waits and does not compare once, since a new title arrives only with the answer to a later read.
bool titleReads(const QString &title)
{
    return spinUntil([&] { return textOf(u"kanban.detail.title"_s) == title; });
}

} // namespace

// Each test builds its own KanbanScreenFixture on the stack, so simulator data, window, store and
// clock start afresh and no test depends on another. Data is seeded before openLoaded() where the
// first read must hold it. Expectations wait with spinUntil(), because requests and sheets
// complete through the event loop.
class KanbanSheetScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style has to be chosen before the first Qt Quick Controls item is loaded. initTestCase()
    // runs once, ahead of every test.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    void init()
    {
        // The result is dropped on purpose: warnings from before the test must not count against
        // it.
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }
    void cleanup()
    {
        // The test's fixture is already destroyed here. Events that its teardown left behind run
        // now, so that warnings they raise are still caught by the comparison below.
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void detailShowsRunsAndCommentsPostsOneAndArchives();
    void detailReloadsOnTheClockSkipsWhileBusyAndDropsStaleReloads();
    void moveAsksForANoteAndSendsIt();
    void editorCreatesWithOneKeyPerDraftAndEdits();
    void liveChatsListRunningChatsAndOpenOne();
    void longTextsKeepTheCaretInView_data();
    void longTextsKeepTheCaretInView();
    void moveSheetKeepsItsTextsInside();
    void editorSendsWhatTheUserWrote_data();
    void editorSendsWhatTheUserWrote();
    void fieldsTakeTheMouse_data();
    void fieldsTakeTheMouse();
    void aRefusedChangeShowsItsErrorInAFewLines_data();
    void aRefusedChangeShowsItsErrorInAFewLines();
    void detailClosesOnlyWhenAsked();
    void moveOutsideTheWorkflowSendsNothing();
};

// Walks one task through its detail sheet: reading, commenting and archiving. The author, the
// comment and a run's error all hold markup, which must appear as plain characters.
void KanbanSheetScreensTest::detailShowsRunsAndCommentsPostsOneAndArchives()
{
    KanbanScreenFixture fixture;
    // The pointer goes into the simulator's own data. It is used before the board is opened, so
    // the first read already returns these comments and runs.
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    task->comments = JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, fixture.markup}, {u"body"_s, fixture.markup}}};
    task->runs = JSONArray{JSONObject{{u"id"_s, 1}, {u"outcome"_s, u"failed"_s}, {u"error"_s, fixture.markup}},
        JSONObject{{u"id"_s, 2}, {u"profile"_s, u"coder"_s}, {u"outcome"_s, u"running"_s}}};
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    // Comment rows are numbered from 0 by position and not by id: the comment with id 1 is row 0,
    // and the one posted below becomes row 1.
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.0"_s) && isShown(u"kanban.detail.run.1"_s); }));
    QVERIFY(!isShown(u"kanban.detail.loading"_s));
    QCOMPARE(textOf(u"kanban.detail.title"_s), u"Plan "_s + fixture.markup);
    QCOMPARE(textOf(u"kanban.detail.status.value"_s), u"Triage"_s);
    // The helper lists the items that would render their text as rich text. An empty list,
    // together with the literal title above, shows that the markup was not interpreted.
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // A comment goes trimmed, empties the composer and shows once the detail is read again.
    QVERIFY(!findItem(u"kanban.detail.post"_s)->isEnabled());
    type(u"kanban.detail.comment"_s, u"  Looks good \n"_s);
    QVERIFY(findItem(u"kanban.detail.post"_s)->isEnabled());
    fixture.clickItem(u"kanban.detail.post"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.1"_s); }));
    // textOf() gives "(missing)" for an absent item, so this also shows that the composer is still
    // there.
    QCOMPARE(textOf(u"kanban.detail.comment"_s), QString());
    const QList<HttpRequest> posts = fixture.sim.sim->requestsTo("POST", "/api/plugins/kanban/tasks/t1/comments");
    QCOMPARE(posts.size(), qsizetype(1));
    QCOMPARE(JSONValue::parse(posts.first().body)[u"body"].string().value_or(QString()), u"Looks good"_s);

    // "Archive" in the move menu opens the move sheet over the detail; the archive reloads it.
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.archived"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.move.confirm"_s), u"Archive"_s);
    // Taken before the confirming click, so any higher count later must come from a read after it.
    // The check below asks for "more than" because the exact number of reads does not matter here.
    const int reads = fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/tasks/t1");
    fixture.clickItem(u"kanban.move.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.move.confirm"_s); }));
    QVERIFY(spinUntil([&] { return textOf(u"kanban.detail.status.value"_s) == u"Archived"_s; }));
    QVERIFY(fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/tasks/t1") > reads);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

// Drives the reload loop with the fixture's clock and counts the reads that reach the simulator: 1
// on opening, 2 after a clock pass, still 2 while a post runs, 3 after the post, 4 for a delayed
// pass and 5 for the read that overtakes it.
void KanbanSheetScreensTest::detailReloadsOnTheClockSkipsWhileBusyAndDropsStaleReloads()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    // The board's own polling sleeps on the same clock.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }));
    // The detail's loop adds exactly one sleeper to this number. The baseline must be taken before
    // the sheet opens, or asleep() would wait for one sleeper too many.
    const int boardSleepers = fixture.clock->pendingSleepCount();
    // The clock may be advanced only while this holds. Time that passes before the loop has gone
    // to sleep would not wake it, and the expected read would not come.
    const auto asleep = [&] { return fixture.clock->pendingSleepCount() == boardSleepers + 1; };
    const auto reads = [&] { return fixture.sim.sim->requestCount("GET", detailPath.toUtf8()); };
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([&] {
        return findItem(u"kanban.detail.edit"_s) && findItem(u"kanban.detail.edit"_s)->isEnabled() && asleep();
    }));
    QCOMPARE(reads(), 1);

    // Every 5 s the task is read again.
    renameT1(fixture, u"Plan again"_s);
    fixture.clock->advance(5s);
    QVERIFY(titleReads(u"Plan again"_s));
    // The advance can wake the board's polling too. Equality with baseline plus one holds only
    // when the detail's loop and the board's sleepers are all waiting again.
    QVERIFY(spinUntil(asleep));
    QCOMPARE(reads(), 2);

    // While a comment is being posted, the pass skips its read; the post reads it afterwards.
    fixture.sim.sim->injectFault(SimFault::delay(1500), 1, u"api/plugins/kanban/tasks/t1/comments"_s, "POST");
    type(u"kanban.detail.comment"_s, u"Later"_s);
    fixture.clickItem(u"kanban.detail.post"_s);
    QVERIFY(spinUntil([&] { return fixture.store()->isMutating(); }));
    QVERIFY(!findItem(u"kanban.detail.edit"_s)->isEnabled());
    QVERIFY(!findItem(u"kanban.detail.move"_s)->isEnabled());
    QVERIFY(!findItem(u"kanban.detail.post"_s)->isEnabled());
    // Renamed during the post, so this title proves that a read came afterwards.
    renameT1(fixture, u"Plan busy"_s);
    fixture.clock->advance(5s);
    // Sleeping again means that the pass has run to its end. Only then does an unchanged read
    // count show that it skipped the read, and the next line shows that the post was still open at
    // that moment.
    QVERIFY(spinUntil(asleep));
    QVERIFY(fixture.store()->isMutating());
    QCOMPARE(reads(), 2);
    QVERIFY(titleReads(u"Plan busy"_s));
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.0"_s); }));
    // One read on opening, one from the first clock pass and one after the post.
    QCOMPARE(reads(), 3);

    // A pass's read answered late, after a newer read, is dropped.
    fixture.sim.sim->injectFault(SimFault::delay(1500), 1, detailPath.mid(1), "GET");
    fixture.clock->advance(5s);
    // The delayed request must have reached the simulator before anything else is read. Otherwise
    // the one-time fault could fall on the newer read, and the order of the two answers would not
    // be reversed.
    QVERIFY(spinUntil([&] { return reads() == 4; }));
    renameT1(fixture, u"Plan fresh"_s);
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.todo"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.cancel"_s); }));
    // Closing the move sheet, even by cancelling, reads the task again. That is the fifth read,
    // answered without delay while the fourth is still held.
    fixture.clickItem(u"kanban.move.cancel"_s);
    QVERIFY(titleReads(u"Plan fresh"_s));
    // The loop sleeps again only after its held read has come back, so the late answer has been
    // handled by now. The title is then compared once more, this time without waiting.
    QVERIFY(spinUntil(asleep));
    QCOMPARE(reads(), 5);
    QCOMPARE(textOf(u"kanban.detail.title"_s), u"Plan fresh"_s);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

// Blocks a task and checks the reason at each stage: the button's state, the PATCH body and the
// detail read afterwards.
void KanbanSheetScreensTest::moveAsksForANoteAndSendsIt()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    // Its one task is ready, so it may be blocked or done.
    fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.ops"_s);
    // Its lane lies beyond the window's edge.
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.o1"_s); }));
    fixture.screen()->open(u"o1"_s);
    // The button does not exist until the sheet is built, so the pointer is tested before
    // isEnabled() is called on it. It becomes enabled once the task is loaded.
    QVERIFY(
        spinUntil([] { return findItem(u"kanban.detail.move"_s) && findItem(u"kanban.detail.move"_s)->isEnabled(); }));
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.blocked"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.note"_s); }));
    QCOMPARE(textOf(u"kanban.move.title"_s), u"Move task"_s);
    // The sheet shows the column's display name, while the request below carries its id,
    // "blocked".
    QCOMPARE(findItem(u"kanban.move.target"_s)->property("value").toString(), u"Blocked"_s);
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // A blank note cannot be sent; the note goes as typed.
    QVERIFY(!findItem(u"kanban.move.confirm"_s)->isEnabled());
    type(u"kanban.move.note"_s, u" \n "_s);
    QVERIFY(!findItem(u"kanban.move.confirm"_s)->isEnabled());
    type(u"kanban.move.note"_s, u"Waits for keys "_s);
    QVERIFY(findItem(u"kanban.move.confirm"_s)->isEnabled());
    fixture.clickItem(u"kanban.move.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.move.confirm"_s); }));
    const QList<HttpRequest> moves = fixture.sim.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/o1");
    QCOMPARE(moves.size(), qsizetype(1));
    const JSONValue body = JSONValue::parse(moves.first().body);
    QCOMPARE(body[u"status"].string().value_or(QString()), u"blocked"_s);
    // The trailing space is expected here. The note is checked for being blank but sent unchanged,
    // whereas a comment is trimmed before it is sent.
    QCOMPARE(body[u"block_reason"].string().value_or(QString()), u"Waits for keys "_s);
    QVERIFY(spinUntil([] { return textOf(u"kanban.detail.status.value"_s) == u"Blocked"_s; }));
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.blocked"_s); }));
    QCOMPARE(fixture.listener.requests(), QStringList());
}

// Creates one task through two failures and a success, then edits another. The idempotency key
// lets a server recognise a repeated create, so it must stay the same for a retry and change with
// the content.
void KanbanSheetScreensTest::editorCreatesWithOneKeyPerDraftAndEdits()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.create"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.editor.heading"_s), u"New task"_s);
    // A new draft has no title yet, and without one it cannot be confirmed.
    QVERIFY(!findItem(u"kanban.editor.confirm"_s)->isEnabled());
    type(u"kanban.editor.title"_s, u"Ship "_s + fixture.markup);
    QVERIFY(findItem(u"kanban.editor.confirm"_s)->isEnabled());

    // Two creates fail: the retry of the same draft sends the same key, a changed draft a new one.
    fixture.sim.sim->injectFault(
        SimFault::withStatus(500, R"({"detail": "down"})"), 2, u"api/plugins/kanban/tasks"_s, "POST");
    const auto creates = [&] { return fixture.sim.sim->requestsTo("POST", "/api/plugins/kanban/tasks"); };
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.error"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.editor.confirm"_s);
    // The error from the first attempt is still on screen, so waiting for it would succeed at
    // once. The request count together with an idle store shows that the second attempt has ended.
    QVERIFY(spinUntil([&] { return creates().size() == 2 && !fixture.store()->isMutating(); }));
    QVERIFY(isShown(u"kanban.editor.error"_s));
    type(u"kanban.editor.body"_s, u"Soon"_s);
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    QStringList keys;
    // The simulator keeps refused requests as well, so all three creates are listed in the order
    // they were sent.
    for (const HttpRequest &request : creates())
        keys.append(JSONValue::parse(request.body)[u"idempotency_key"].string().value_or(QString()));
    QCOMPARE(keys.size(), qsizetype(3));
    QCOMPARE(keys[0], keys[1]);
    // A missing key would read as an empty string in all three requests. The comparison above
    // would then pass, and this one would fail.
    QVERIFY(keys[2] != keys[1]);
    // The first lane is a comma-separated list. Splitting an empty one still gives one part, so a
    // size of 2 means exactly two tasks: t1 and the new one.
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
    // The seeded priority is 2, so one step up must read 3 before anything is saved.
    QCOMPARE(textOf(u"kanban.editor.priority.value"_s), u"3"_s);
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    const QList<HttpRequest> edits = fixture.sim.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t1");
    QCOMPARE(edits.size(), qsizetype(1));
    QCOMPARE(JSONValue::parse(edits.first().body)[u"priority"].number().value_or(0), 3.0);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanSheetScreensTest::liveChatsListRunningChatsAndOpenOne()
{
    // Two chats run at once, one of them held at an approval. The board must show a chip for each,
    // mark the waiting one, and open the right chat on a click.
    KanbanScreenFixture fixture;
    // A chat asked to "Ask" waits for an approval; every chat runs for an hour.
    fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"match":"Ask","steps":[
            {"approval":{"command":"make","description":"Build it","choices":["once","deny"]}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})"),
        JSONValue::parse(R"({"steps":[{"event":{"type":"status.update","payload":{"text":"Holding"}}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
    QVERIFY(fixture.openLoaded());
    // Nothing runs yet, so the whole strip is hidden and not merely empty.
    QVERIFY(!isShown(u"kanban.liveChats"_s));

    QList<QPointer<Conversation>> chats;
    // s2 is started first and s1 second. The list of chats follows this order, so chats[0] is s2,
    // the one that waits for its approval.
    for (const auto &[sessionID, prompt] : {std::pair(u"s2"_s, u"Ask"_s), std::pair(u"s1"_s, u"Go"_s)}) {
        AgentWorkspace *workspace = fixture.server->workspace(u"coder"_s);
        // Asking for the conversation also selects it, which is why the next line can take it from
        // selectedConversation().
        workspace->conversation(sessionID);
        Conversation *conversation = workspace->selectedConversation();
        // A chat sends once it knows the session's activity.
        conversation->startObservingSession();
        QVERIFY(spinUntil([&] { return conversation->activity() && !conversation->isLoading(); }));
        conversation->setDraft(prompt);
        conversation->submit();
        chats.append(conversation);
    }
    const QString first = u"kanban.liveChat.coder.s1"_s;
    const QString second = u"kanban.liveChat.coder.s2"_s;
    QVERIFY(spinUntil([&] { return isShown(first) && isShown(second) && isShown(second + u".question"_s); }));
    QVERIFY(isShown(u"kanban.liveChats"_s));
    // Only s2 was sent "Ask". s1 ran the scenario without a match text, which contains no
    // approval.
    QVERIFY(!isShown(first + u".question"_s));
    // Positions settle with the layout, so the order is waited for. s1 was started last and must
    // stand to the left of s2.
    QVERIFY(spinUntil([&] { return findItem(first)->x() < findItem(second)->x(); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The question mark goes once the approval is answered.
    chats[0]->startResolvingApproval(u"once"_s);
    QVERIFY(spinUntil([&] { return !isShown(second + u".question"_s); }));

    fixture.clickItem(second);
    QVERIFY(spinUntil([&] { return fixture.model->tab() == AppTab::chats; }));
    QCOMPARE(fixture.server->chatPath().size(), qsizetype(1));
    // The path names session s2, so the click opened the chat that belongs to the chip and not the
    // one selected last.
    QCOMPARE(fixture.server->chatPath().first().sessionID, u"s2"_s);
    QCOMPARE(fixture.server->chatPath().first().profileID, u"coder"_s);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanSheetScreensTest::longTextsKeepTheCaretInView_data()
{
    // `sheet` decides how the test opens the field; any value other than "editor" and "detail"
    // takes the move sheet.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("field");
    QTest::newRow("title") << u"editor"_s << u"kanban.editor.title"_s;
    QTest::newRow("instructions") << u"editor"_s << u"kanban.editor.body"_s;
    QTest::newRow("comment") << u"detail"_s << u"kanban.detail.comment"_s;
    QTest::newRow("note") << u"move"_s << u"kanban.move.note"_s;
}

// Types 30 lines with real key events into a field in the smallest sheet. Two kinds of scrolling
// must work together: the field's own, once it has reached its height limit, and that of the sheet
// around it.
void KanbanSheetScreensTest::longTextsKeepTheCaretInView()
{
    QFETCH(QString, sheet);
    QFETCH(QString, field);
    KanbanScreenFixture fixture;
    // The comment box lies below comments and instructions.
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    // The first 60 characters reach into the ninth line. With two comments of 40 characters, six
    // lines begun in each, they push the comment box down the sheet.
    task->fields.insert(u"body"_s, longText().left(60));
    task->comments = JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, u"ann"_s}, {u"body"_s, longText().left(40)}},
        JSONObject{{u"id"_s, 2}, {u"author"_s, u"bob"_s}, {u"body"_s, longText().left(40)}}};
    QVERIFY(fixture.openLoaded());
    // The smallest window, and so the smallest sheets.
    fixture.window->resize(840, 560);
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    if (sheet == u"editor")
        fixture.clickItem(u"kanban.create"_s);
    else if (sheet == u"detail")
        fixture.clickItem(u"kanban.task.t1"_s);
    else
        fixture.screen()->requestMove(u"t1"_s, u"blocked"_s);
    QVERIFY(spinUntil([&] { return isShown(field); }));
    if (sheet == u"detail") {
        // Scrolled down to the comment box, as a user does.
        QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.1"_s); }));
        QVERIFY(fixture.nextFrame());
        // Starts at the parent, so a field that scrolls by itself is not taken for the sheet. The
        // loop stops at the nearest flickable above it.
        for (QQuickItem *above = findItem(field)->parentItem(); above; above = above->parentItem()) {
            if (above->inherits("QQuickFlickable")) {
                // Content height minus visible height is the lowest scroll position. Going further
                // would leave empty space below the content.
                above->setProperty("contentY", above->property("contentHeight").toReal() - above->height());
                break;
            }
        }
    }
    fixture.clickItem(field);
    typeKeys(fixture.window.get(), longText());

    // The field stops growing at its limit, and the caret's line shows in it and in the sheet.
    QQuickItem *shown = findItem(field);
    QQuickItem *area = areaOf(field);
    QVERIFY(area);
    // A caret at 230 means that no key was lost on the way. Without this, a short text could
    // satisfy the visibility check below.
    QCOMPARE(area->property("cursorPosition").toInt(), longText().size());
    // The text is now taller than the field, so the field has stopped growing and must scroll.
    QVERIFY(spinUntil([&] { return shown->height() < area->property("contentHeight").toReal(); }));
    // The caret has to pass both checks. It must lie inside the field, and the flickables around
    // it must show its full height; half a pixel is allowed for rounding.
    const auto caretShows = [&] {
        const QRectF cursor = area->property("cursorRectangle").toRectF();
        const QRectF caret = area->mapRectToItem(shown, cursor);
        return caret.top() >= 0 && caret.bottom() <= shown->height()
            && shownBySheet(area, cursor).height() >= cursor.height() - 0.5;
    };
    QVERIFY(fixture.nextFrame());
    QVERIFY(spinUntil(caretShows));
}

// Fills the title, the note and the error of the move sheet with far too much text in the smallest
// window. None of them may run into the buttons.
void KanbanSheetScreensTest::moveSheetKeepsItsTextsInside()
{
    KanbanScreenFixture fixture;
    const QString longWord(5000, u'W');
    fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"title"_s, longText() + longWord);
    QVERIFY(fixture.openLoaded());
    fixture.window->resize(840, 560);
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    fixture.screen()->requestMove(u"t1"_s, u"done"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.note"_s); }));
    type(u"kanban.move.note"_s, longText());
    // Set on the store directly, so the error row appears without a request being refused.
    fixture.store()->setError(longText());
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.error"_s); }));
    QVERIFY(fixture.nextFrame());

    // The headline keeps to a few lines, is handed no more than they can show, and nothing is
    // drawn below the sheet's content.
    QQuickItem *headline = findItem(u"kanban.move.taskTitle"_s);
    // The text is cut before it reaches the item, to at most one character more than longestText.
    // Eliding alone would leave the item to lay out all 5,230 characters.
    QVERIFY(headline->property("plainText").toString().size() <= KanbanCardContent::longestText + 1);
    QVERIFY(headline->property("lineCount").toInt() <= 3);
    QVERIFY(headline->property("truncated").toBool());
    const QQuickItem *cancel = findItem(u"kanban.move.cancel"_s);
    // The top edge of the cancel button serves as the line that the content above must not cross.
    const qreal footerTop = cancel->mapToScene(QPointF(0, 0)).y();
    for (const QString &name : {u"kanban.move.taskTitle"_s, u"kanban.move.note"_s, u"kanban.move.error"_s}) {
        // An item scrolled completely out of view has an empty rectangle and passes, since nothing
        // of it can be drawn over the footer.
        const QRectF shown = visibleSceneRect(findItem(name));
        QVERIFY2(shown.isEmpty() || shown.bottom() <= footerTop, qPrintable(name));
    }
}

// Each row gives the stored body, the keys to send, the body expected in the PATCH and, for cut
// and copy, the clipboard. Rows without an edit expect the stored body back unit for unit, because
// a text edit may normalise line ends and special spaces when it is read.
void KanbanSheetScreensTest::editorSendsWhatTheUserWrote_data()
{
    QTest::addColumn<QString>("body");
    // "save", "priority", "paste", "cut", "copy", "capital", "capital, undo", "type".
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("sentBody");
    // What the clipboard holds afterwards; null when it is not looked at.
    QTest::addColumn<QString>("copied");

    // 20 UTF-16 units, 5,000 times. It mixes markup, an emoji stored as a surrogate pair and an
    // "e" with a separate combining accent, which must not be composed into one character.
    const QString lines = repeated(u"Step <b>x</b> 😀 e\u0301\n"_s, 100000);
    // 21 units with the CRLF, so 4,761 copies and 99,981 characters.
    const QString crlf = repeated(u"Step <b>x</b>\u00a0😀 e\u0301\r\n"_s, 100000);
    // No place to break a line in it.
    const QString word = repeated(u"e\u0301\u00a0😀"_s, 100000);
    // Holds five kinds of break or space that a text document could turn into something else:
    // U+2028, U+2029, a lone CR, a CRLF and a no-break space.
    const QString separators = u"One\u2028two\u2029three\rfour\r\n\u00a0five\n"_s;
    QTest::newRow("open and save, LF") << u"Step\u00a0one\nStep <b>two</b> 😀 e\u0301\n"_s << u"save"_s
                                       << u"Step\u00a0one\nStep <b>two</b> 😀 e\u0301\n"_s << QString();
    QTest::newRow("open and save, CRLF") << u"Step one\r\nStep two 😀\r\n"_s << u"save"_s
                                         << u"Step one\r\nStep two 😀\r\n"_s << QString();
    QTest::newRow("open and save, no-break spaces")
        << u"a\u00a0b\u00a0\u00a0c\u202fd"_s << u"save"_s << u"a\u00a0b\u00a0\u00a0c\u202fd"_s << QString();
    QTest::newRow("open and save, U+2028 and U+2029") << separators << u"save"_s << separators << QString();
    QTest::newRow("open and save, 100,000 characters") << crlf << u"save"_s << crlf << QString();
    QTest::newRow("open and save, one 100,000-character word") << word << u"save"_s << word << QString();
    // The test puts CRLF on the clipboard, and the body is expected with a plain LF: a pasted text
    // goes through the edit, so its line ends are normalised. The no-break space has to survive.
    QTest::newRow("Ctrl+A, Ctrl+V") << crlf << u"paste"_s << u"Pasted\u00a0😀 e\u0301\nend"_s << QString();
    // The expected body is empty but must still be sent. The clipboard has to hold the whole text,
    // including its final line break.
    QTest::newRow("Ctrl+A, Ctrl+X") << lines << u"cut"_s << QString() << lines;
    QTest::newRow("Ctrl+A, Ctrl+C") << lines << u"copy"_s << lines << lines;
    QTest::newRow("Ctrl+A, a capital letter") << crlf << u"capital"_s << u"Z"_s << QString();
    // After the undo the field holds the loaded text again, and its original CRLF line ends must
    // come back too.
    QTest::newRow("Ctrl+A, a capital letter, Ctrl+Z") << crlf << u"capital, undo"_s << crlf << QString();
    // The stored text ends with a line break, so the "q" lands on a line of its own.
    QTest::newRow("typed right after Edit") << lines << u"type"_s << lines + u"q"_s << QString();
    // Changing another field must not cause the body to be rewritten from what the edit holds.
    QTest::newRow("only the priority changed") << separators << u"priority"_s << separators << QString();
}

// Opens a task, sends the keys of the row to the instructions, saves and compares the PATCH with
// the expected texts.
void KanbanSheetScreensTest::editorSendsWhatTheUserWrote()
{
    QFETCH(QString, body);
    QFETCH(QString, keys);
    QFETCH(QString, sentBody);
    QFETCH(QString, copied);
    KanbanScreenFixture fixture;
    // The title is never edited here: it goes back as it came.
    const QString title = u"Plan\u00a0<b>it</b> 😀 e\u0301\r\nthen\u2028ship"_s;
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    task->fields.insert(u"title"_s, title);
    task->fields.insert(u"body"_s, body);
    // The clipboard outlives a row, so it is set again each time. A cut or copy that did nothing
    // would leave this text behind and fail the comparison at the end.
    QGuiApplication::clipboard()->setText(u"Pasted\u00a0😀 e\u0301\r\nend"_s);
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(
        spinUntil([] { return findItem(u"kanban.detail.edit"_s) && findItem(u"kanban.detail.edit"_s)->isEnabled(); }));

    // Keys go to the instructions as soon as they show.
    fixture.clickItem(u"kanban.detail.edit"_s);
    QWindow *window = fixture.window.get();
    // "save" matches neither branch, so the draft goes back without a key or a click in any field.
    if (keys == u"priority") {
        fixture.clickItem(u"kanban.editor.priority.increment"_s);
    } else if (keys != u"save") {
        // The sheet stands at once; the click waits for no more than the frame that places it.
        QQuickItem *instructions = findItem(u"kanban.editor.body"_s);
        QVERIFY(instructions);
        QVERIFY(fixture.nextFrame());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
            instructions->mapToScene(QPointF(instructions->width() / 2, instructions->height() / 2)).toPoint());
        // This row adds to the text without selecting it. Ctrl+End moves the caret away from where
        // the click put it, so that the "q" is the last character.
        if (keys == u"type") {
            chord(window, Qt::Key_Control, Qt::Key_End, QString());
            typeKeys(window, u"q"_s);
        } else {
            // Everything is selected first, so what follows replaces, removes or copies the whole
            // body. Both "capital" rows fall through to the last branch, and one of them then
            // undoes the letter.
            control(window, Qt::Key_A);
            if (keys == u"paste")
                control(window, Qt::Key_V);
            else if (keys == u"cut")
                control(window, Qt::Key_X);
            else if (keys == u"copy")
                control(window, Qt::Key_C);
            else
                typeKeys(window, u"Z"_s);
            if (keys == u"capital, undo")
                control(window, Qt::Key_Z);
        }
    }
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));

    const QList<HttpRequest> edits = fixture.sim.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t1");
    // One PATCH is expected even when nothing was changed.
    QCOMPARE(edits.size(), qsizetype(1));
    const JSONValue sent = JSONValue::parse(edits.first().body);
    // "(none)" tells a missing member from an empty one. The cut row needs this, because its body
    // is expected to be present and empty.
    QCOMPARE(sent[u"title"].string().value_or(u"(none)"_s), title);
    QCOMPARE(sent[u"body"].string().value_or(u"(none)"_s), sentBody);
    QCOMPARE(sent[u"priority"].number().value_or(0), keys == u"priority" ? 3.0 : 2.0);
    // Tests for null and not for empty, as the rows that ignore the clipboard pass a default
    // QString().
    if (!copied.isNull())
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void KanbanSheetScreensTest::fieldsTakeTheMouse_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("drag");

    // Three fields with two gestures each give six rows; the gesture's text becomes part of the
    // row's name.
    for (const bool drag : {false, true}) {
        const char *const gesture = drag ? "a straight vertical drag selects" : "a click below the first line focuses";
        QTest::addRow("instructions: %s", gesture) << u"editor"_s << u"kanban.editor.body"_s << drag;
        QTest::addRow("note: %s", gesture) << u"move"_s << u"kanban.move.note"_s << drag;
        QTest::addRow("comment: %s", gesture) << u"detail"_s << u"kanban.detail.comment"_s << drag;
    }
}

// Checks that the whole visible field takes the mouse and not just its line of text. The result is
// judged by what is finally sent, so focus, typing and saving are covered together.
void KanbanSheetScreensTest::fieldsTakeTheMouse()
{
    QFETCH(QString, sheet);
    QFETCH(QString, field);
    QFETCH(bool, drag);
    KanbanScreenFixture fixture;
    // Moved in Ready, so that it may be blocked.
    if (sheet == u"move")
        fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"status"_s, u"ready"_s);
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    // The editor is reached through the detail, so both remaining sheets begin with a click on the
    // card.
    if (sheet == u"move")
        fixture.screen()->requestMove(u"t1"_s, u"blocked"_s);
    else
        fixture.clickItem(u"kanban.task.t1"_s);
    if (sheet == u"editor") {
        QVERIFY(spinUntil(
            [] { return findItem(u"kanban.detail.edit"_s) && findItem(u"kanban.detail.edit"_s)->isEnabled(); }));
        fixture.clickItem(u"kanban.detail.edit"_s);
    }
    QVERIFY(spinUntil([&] { return isShown(field); }));
    // Positions are read from the items below, and they are reliable only once the sheet has been
    // laid out.
    QVERIFY(fixture.nextFrame());
    QWindow *window = fixture.window.get();
    QQuickItem *shown = findItem(field);
    QQuickItem *area = areaOf(field);
    QVERIFY(area);

    QString expected;
    if (!drag) {
        // Near the bottom of the empty field, far below its one line of text.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
            shown->mapToScene(QPointF(shown->width() / 2, shown->height() - 4)).toPoint());
        // The keys reach the field only if the click gave it the focus.
        typeKeys(window, u"Hi"_s);
        expected = u"Hi"_s;
    } else {
        fixture.clickItem(field);
        typeKeys(window, u"one\ntwo\nthree"_s);
        QVERIFY(fixture.nextFrame());
        // From before the first line's first letter straight down to before the third line's.
        const auto lineStart = [&](int position) {
            QRectF caret;
            QMetaObject::invokeMethod(area, "positionToRectangle", Q_RETURN_ARG(QRectF, caret), Q_ARG(int, position));
            return area->mapToScene(QPointF(area->property("leftPadding").toReal() / 2, caret.center().y())).toPoint();
        };
        const QPoint from = lineStart(0);
        // Position 8 is the "t" of "three": "one" and "two" take three characters each, plus a
        // line break each.
        const QPoint to = lineStart(8);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        // Moves in ten equal steps, as a drag is recognised from movement and not from the release
        // alone. Step 10 lands exactly on `to`.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window, from + (to - from) * step / 10);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(area->property("selectedText").toString(), u"one\ntwo\n"_s);
        // The letter replaces the selected "one\ntwo\n", which leaves "Xthree".
        typeKeys(window, u"X"_s);
        expected = u"Xthree"_s;
    }

    const QString confirm = sheet == u"editor" ? u"kanban.editor.confirm"_s
        : sheet == u"move"                     ? u"kanban.move.confirm"_s
                                               : u"kanban.detail.post"_s;
    fixture.clickItem(confirm);
    // Waits for exactly one write and for the store to become idle, so lastWrite() below is the
    // request of this click.
    QVERIFY(spinUntil([&] { return fixture.writes() == 1 && !fixture.store()->isMutating(); }));
    // A move carries its note as "block_reason"; the instructions and a comment both go as "body".
    const QString key = sheet == u"move" ? u"block_reason"_s : u"body"_s;
    QCOMPARE(JSONValue::parse(fixture.lastWrite().body)[key].string().value_or(u"(none)"_s), expected);
}

void KanbanSheetScreensTest::aRefusedChangeShowsItsErrorInAFewLines_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");

    QTest::newRow("a move") << u"move"_s << u"kanban.move.error"_s;
    QTest::newRow("a comment") << u"comment"_s << u"kanban.detail.message"_s;
}

// Lets the server refuse a change with a very long reason and checks the two places that show it:
// the open sheet and the board behind it.
void KanbanSheetScreensTest::aRefusedChangeShowsItsErrorInAFewLines()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.window->resize(840, 560);
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    // The server's reason is one word of 5,000 letters.
    const QByteArray refusal = R"({"detail": ")" + QByteArray(5000, 'W') + R"("})";
    if (change == u"move") {
        fixture.sim.sim->injectFault(SimFault::withStatus(409, refusal), 1, u"api/plugins/kanban/tasks/t1"_s, "PATCH");
        fixture.screen()->requestMove(u"t1"_s, u"todo"_s);
        fixture.clickItem(u"kanban.move.confirm"_s);
    } else {
        fixture.sim.sim->injectFault(
            SimFault::withStatus(422, refusal), 1, u"api/plugins/kanban/tasks/t1/comments"_s, "POST");
        fixture.clickItem(u"kanban.task.t1"_s);
        QVERIFY(spinUntil([] { return isShown(u"kanban.detail.comment"_s); }));
        fixture.clickItem(u"kanban.detail.comment"_s);
        typeKeys(fixture.window.get(), u"Looks good"_s);
        // The button follows the text of the composer, so it is ready only after the typed keys
        // have been handled.
        QVERIFY(spinUntil([] { return findItem(u"kanban.detail.post"_s)->isEnabled(); }));
        fixture.clickItem(u"kanban.detail.post"_s);
    }
    QVERIFY(spinUntil([&] { return isShown(error) && isShown(u"kanban.error.text"_s); }));
    QVERIFY(fixture.nextFrame());

    // The sheet and the board behind it show the reason in a few lines, cut with "…", and the
    // board stays in view.
    for (const QString &name : {error, u"kanban.error.text"_s}) {
        const QQuickItem *text = findItem(name);
        const QString shown = text->property("text").toString();
        // A text cut by the code ends with the ellipsis in its own text property; one elided while
        // drawing would still hold all 5,000 letters there. The failure message is shortened to 80
        // characters for the same reason.
        QVERIFY2(shown.endsWith(u'…') && shown.size() < 300, qPrintable(name + u": "_s + shown.left(80)));
    }
    // In a window 560 high the error must stay below 140, which leaves room for the lanes.
    QVERIFY(findItem(u"kanban.error.text"_s)->height() < fixture.window->height() / 4);
    const QQuickItem *card = findItem(u"kanban.task.t1"_s);
    QVERIFY(card->mapToScene(QPointF(0, card->height())).y() < fixture.window->height());
}

// An unsent comment must not be lost through a stray click, so only the sheet's own button may
// close it.
void KanbanSheetScreensTest::detailClosesOnlyWhenAsked()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.comment"_s); }));
    type(u"kanban.detail.comment"_s, u"Half a thought"_s);

    // A click beside the sheet keeps it and the comment; "Done" closes it.
    QTest::mouseClick(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // Lets a close that the click might have started run to the event loop, so the next check does
    // not pass merely because it came too early.
    drainEvents();
    QVERIFY(isShown(u"kanban.detail.comment"_s));
    QCOMPARE(textOf(u"kanban.detail.comment"_s), u"Half a thought"_s);
    fixture.clickItem(u"kanban.detail.done"_s);
    // The selection decides whether the detail is open, so it is checked on the screen object and
    // not through an item.
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
}

// Confirms a move to a status that the workflow does not have. The sheet offers it, and the
// request must still be held back.
void KanbanSheetScreensTest::moveOutsideTheWorkflowSendsNothing()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    // No column of the workflow has this id.
    fixture.screen()->requestMove(u"t1"_s, u"parked"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    // With no column to take a name from, the target shows the id itself.
    QCOMPARE(textOf(u"kanban.move.target.value"_s), u"parked"_s);
    // The button can be pressed, so the move is stopped after the click and not by a disabled
    // button.
    QVERIFY(findItem(u"kanban.move.confirm"_s)->isEnabled());

    fixture.clickItem(u"kanban.move.confirm"_s);
    drainEvents();

    // The sheet stays open, and the store is neither busy nor in error: the move was dropped
    // before it became a request. The count of writes then confirms it from the simulator's side.
    QVERIFY(isShown(u"kanban.move.confirm"_s));
    QVERIFY(!fixture.store()->isMutating());
    QCOMPARE(fixture.store()->error(), std::nullopt);
    QCOMPARE(fixture.writes(), 0);
}

// Supplies main() with the application object that windows and the clipboard need. The include
// after it is required because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(KanbanSheetScreensTest)
#include "tst_kanbansheetscreens.moc"
