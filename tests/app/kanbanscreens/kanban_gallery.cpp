// Shows the Tasks tab in each of its states, in light and dark, at the smallest window size and a
// large one, and saves screenshots to the folder given as the first argument (only of the states
// whose names start with the second, when given). Run it under a display:
//   scripts/test-env build/test/tests/app/kanbanscreens/kanban_gallery /tmp/kanban-shots [word-]
#include "DesktopPalette.h"
#include "KanbanScreenFixture.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>

#include <functional>

using namespace Qt::StringLiterals;
using QuickTestSupport::isShown;

namespace {

// One entry of the gallery. main() runs `before` on a fresh fixture ahead of open(), so its
// seeding is in place when the board is first read, and `after` once the window is active; both
// are called without a check, so neither may be left empty.
struct State
{
    // Matched as a prefix against the second argument, so "detail" also picks "detail-comment" and
    // "detail-end". It starts the screenshot's file name too, so two states of one name would
    // overwrite each other's pictures.
    QString name;
    // Prepares the simulator before the screen opens.
    std::function<void(KanbanScreenFixture &)> before;
    // Brings the open screen into the state; returns whether it got there.
    std::function<bool(KanbanScreenFixture &)> after;
};

// Runs the event loop until the item is shown, for up to 15 seconds, and answers false on a
// timeout, so that a state which is not reached is counted instead of ending the run.
bool shows(const QString &objectName)
{
    return spinUntil([&] { return isShown(objectName); }, std::chrono::seconds(15));
}

// The first task with a failed and a running run, two comments, a body and a summary.
void seedTaskDetail(KanbanScreenFixture &f)
{
    // Points into the simulator's own data, so the edits below are what it serves. The lookups
    // rely on the ids that kanbanSeed() gives.
    SimKanbanTask *task = f.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    task->fields.insert(u"body"_s, u"Write the plan for the launch, then ask "_s + f.markup);
    task->fields.insert(u"latest_summary"_s, u"Half of it is written."_s);
    task->fields.insert(u"created_at"_s, 1765000000);
    task->comments = JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, f.markup}, {u"body"_s, f.markup}},
        JSONObject{{u"id"_s, 2}, {u"author"_s, u"ann"_s}, {u"body"_s, u"Looks good so far."_s}}};
    // The detail states wait for "kanban.detail.run.1", so the run with id 1 has to stay here.
    task->runs = JSONArray{JSONObject{{u"id"_s, 1}, {u"outcome"_s, u"failed"_s}, {u"error"_s, f.markup}},
        JSONObject{{u"id"_s, 2}, {u"profile"_s, u"coder"_s}, {u"outcome"_s, u"running"_s},
            {u"summary"_s, u"Drafting the plan"_s}}};
}

// Thirty lines, or a word of 5,000 characters.
QString hostileText(bool lines)
{
    // The two shapes strain different things: thirty lines grow in height, while a word without a
    // space offers no place to wrap.
    if (!lines)
        return QString(5000, u'W');
    QStringList numbered;
    for (int line = 1; line <= 30; ++line)
        numbered.append(u"Line %1 of a long server text"_s.arg(line));
    return numbered.join(u'\n');
}

// The text in every server text of the board: titles, bodies, summaries, failures, assignees,
// lane labels and the board's name.
void seedHostile(KanbanScreenFixture &f, bool lines)
{
    // Statuses and ids are left alone, so the cards stay in their lanes and can still be found by
    // object name.
    const QString text = hostileText(lines);
    SimKanbanBoard *board = f.sim.sim->data().kanban.board(u"launch"_s);
    board->entry.insert(u"name"_s, text);
    for (SimKanbanTask &task : board->tasks) {
        for (const QString &key : {u"title"_s, u"body"_s, u"latest_summary"_s, u"last_failure_error"_s, u"assignee"_s})
            task.fields.insert(key, text);
        task.comments = JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, text}, {u"body"_s, text}}};
        task.runs = JSONArray{JSONObject{
            {u"id"_s, 1}, {u"profile"_s, text}, {u"outcome"_s, text}, {u"summary"_s, text}, {u"error"_s, text}}};
    }
    // JSON values are copied out, changed and put back step by step: the label into the first
    // column, that into the array, the array into the object. Without the last assignment through
    // this reference the simulator would keep its old label.
    JSONValue &workflow = f.sim.sim->data().kanban.workflow;
    JSONArray columns = workflow[u"columns"].array();
    JSONObject first = columns.first().object();
    first.insert(u"label"_s, text);
    columns[0] = first;
    JSONObject changed = workflow.object();
    changed.insert(u"columns"_s, columns);
    workflow = changed;
}

// The third task's title and instructions of 100,000 characters each, in words.
void seedHuge(KanbanScreenFixture &f)
{
    QString text;
    // Appends "word0 word1 word2 " and so on until the length is reached, then cuts the overshoot:
    // openHuge() compares with exactly 100,000 characters.
    for (int word = 0; text.size() < 100000; ++word)
        text += u"word%1 "_s.arg(word);
    text.truncate(100000);
    SimKanbanTask *task = f.sim.sim->data().kanban.board(u"launch"_s)->task(u"t3"_s);
    task->fields.insert(u"title"_s, text);
    task->fields.insert(u"body"_s, text);
}

// Two of the coder's chats running, the second waiting for an approval.
bool startChats(KanbanScreenFixture &f)
{
    // The first scenario answers prompts matching "Ask" with an approval; the one without a match
    // serves "Go". The long delay before message.complete keeps both chats running while the
    // pictures are taken.
    f.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"match":"Ask","steps":[
            {"approval":{"command":"make","description":"Build it","choices":["once","deny"]}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})"),
        JSONValue::parse(R"({"steps":[{"event":{"type":"status.update","payload":{"text":"Holding"}}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
    // "s2" comes last, as its question is what the final wait looks for.
    for (const auto &[sessionID, prompt] : {std::pair(u"s1"_s, u"Go"_s), std::pair(u"s2"_s, u"Ask"_s)}) {
        AgentWorkspace *workspace = f.server->workspace(u"coder"_s);
        // The result is dropped: the code relies on this call making the session the selected one,
        // which the next line picks up.
        workspace->conversation(sessionID);
        Conversation *conversation = workspace->selectedConversation();
        conversation->startObservingSession();
        // The prompt is submitted only after the session's activity is known and loading has
        // ended.
        if (!spinUntil([&] { return conversation->activity() && !conversation->isLoading(); }))
            return false;
        conversation->setDraft(prompt);
        conversation->submit();
    }
    return shows(u"kanban.liveChat.coder.s2.question"_s);
}

// Scrolls the scroll area that holds the item to its end.
bool scrollToEnd(const QString &objectName)
{
    // Climbs from the item through its parents to the nearest flickable. Answers false when the
    // item does not exist or nothing around it scrolls.
    for (QQuickItem *item = QuickTestSupport::findItem(objectName); item; item = item->parentItem()) {
        // Asked by class name because QQuickFlickable belongs to Qt's private headers; for the
        // same reason its values go through properties.
        if (item->inherits("QQuickFlickable")) {
            // Content 1,200 high in an area of 500 gives 700. Content shorter than the area would
            // give a negative offset, hence the lower bound of 0.
            item->setProperty("contentY", qMax(0.0, item->property("contentHeight").toReal() - item->height()));
            return true;
        }
    }
    return false;
}

// Builds the list anew on each call. The callbacks outlive this function, so what they capture is
// captured by value.
QList<State> states()
{
    // Stands in where no seeding is needed: calling an empty std::function would throw.
    const auto nothing = [](KanbanScreenFixture &) {};
    QList<State> all{
        {u"standard"_s, nothing, [](KanbanScreenFixture &) { return shows(u"kanban.task.t1"_s); }},
        {u"another-board"_s, nothing,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                // Switched only after the first board is up, so that the state passes through a
                // real change of boards.
                f.store()->selectBoard(u"ops"_s);
                return shows(u"kanban.task.o1"_s);
            }},
        {u"empty"_s, [](KanbanScreenFixture &f) { f.sim.sim->data().kanban.current = u"empty"_s; },
            [](KanbanScreenFixture &) { return shows(u"kanban.state.noTasks"_s); }},
        {u"loading"_s, [](KanbanScreenFixture &f) { f.delayBoardRead(60000); },
            [](KanbanScreenFixture &) { return shows(u"kanban.state.loadingTasks"_s); }},
        {u"unavailable"_s, [](KanbanScreenFixture &f) { f.sim.sim->data().kanban.installed = false; },
            [](KanbanScreenFixture &) { return shows(u"kanban.state.unavailable"_s); }},
        {u"move"_s, nothing,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                // Only opens the sheet; as "refused-move" shows, the change is sent when its
                // confirm button is clicked.
                f.screen()->requestMove(u"t1"_s, u"todo"_s);
                return shows(u"kanban.move.confirm"_s);
            }},
        // The server refuses the move with a reason of 5,000 letters.
        {u"refused-move"_s,
            [](KanbanScreenFixture &f) {
                // The body is joined from two raw strings, the first ending inside the open quote
                // of the reason. Naming PATCH keeps the fault off reads of the same path, and the
                // count of 1 spends it on a single request.
                f.sim.sim->injectFault(SimFault::withStatus(409, R"({"detail": ")" + QByteArray(5000, 'W') + R"("})"),
                    1, u"api/plugins/kanban/tasks/t1"_s, "PATCH");
            },
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                f.screen()->requestMove(u"t1"_s, u"todo"_s);
                if (!shows(u"kanban.move.confirm"_s))
                    return false;
                // clickItem() returns nothing, so whether the click worked shows in the wait for
                // the error below.
                f.clickItem(u"kanban.move.confirm"_s);
                return shows(u"kanban.move.error"_s);
            }},
        // Twelve lines typed in the comment box, scrolled into view.
        {u"detail-comment"_s, seedTaskDetail,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                f.clickItem(u"kanban.task.t1"_s);
                // The first run being shown means the detail has been read. Scrolling then brings
                // the comment box into the window, where typing can reach it.
                if (!shows(u"kanban.detail.run.1"_s) || !scrollToEnd(u"kanban.detail.post"_s))
                    return false;
                // A condition that is never met makes this a plain pause of 100 ms in which events
                // still run, so the scrolled content is laid out before the typing.
                spinUntil([] { return false; }, std::chrono::milliseconds(100));
                // The first line also puts the focus in the box; the key clicks below go to the
                // window and land wherever the focus is.
                QuickTestSupport::typeInto(u"kanban.detail.comment"_s, u"Line 1"_s);
                for (int line = 2; line <= 12; ++line) {
                    QTest::keyClick(f.window.get(), Qt::Key_Return);
                    for (const QChar character : u"Line %1"_s.arg(line))
                        QTest::keyClick(f.window.get(), character.toLatin1());
                }
                return true;
            }},
        {u"archive"_s, nothing,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t3"_s))
                    return false;
                f.screen()->requestMove(u"t3"_s, u"archived"_s);
                return shows(u"kanban.move.confirm"_s);
            }},
        {u"block"_s, nothing,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t3"_s))
                    return false;
                // Blocking asks for a reason, so this state waits for the note field and not just
                // for the confirm button.
                f.screen()->requestMove(u"t3"_s, u"blocked"_s);
                return shows(u"kanban.move.note"_s);
            }},
        {u"detail"_s, seedTaskDetail,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                f.clickItem(u"kanban.task.t1"_s);
                return shows(u"kanban.detail.run.1"_s);
            }},
        {u"detail-end"_s, seedTaskDetail,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                f.clickItem(u"kanban.task.t1"_s);
                if (!shows(u"kanban.detail.run.1"_s))
                    return false;
                // The runs, comments and composer.
                return scrollToEnd(u"kanban.detail.post"_s);
            }},
        {u"editor"_s, nothing,
            [](KanbanScreenFixture &f) {
                if (!shows(u"kanban.task.t1"_s))
                    return false;
                f.clickItem(u"kanban.create"_s);
                return shows(u"kanban.editor.confirm"_s);
            }},
        {u"livechats"_s, nothing, [](KanbanScreenFixture &f) { return shows(u"kanban.task.t1"_s) && startChats(f); }},
    };
    // Waits for the whole text, not just for the item: "filling" alone would also be false for a
    // text that has not begun to fill, so the size is checked as well.
    const auto openHuge = [](KanbanScreenFixture &f) {
        if (!shows(u"kanban.task.t3"_s))
            return false;
        f.screen()->open(u"t3"_s);
        return spinUntil([] {
            const QQuickItem *text = QuickTestSupport::findItem(u"kanban.detail.instructions.text"_s);
            return text && !text->property("filling").toBool() && text->property("text").toString().size() == 100000;
        });
    };
    all.append({u"huge-detail"_s, seedHuge, openHuge});
    // Builds on openHuge, copied into the capture because the returned list is used after these
    // locals are gone.
    const auto openHugeEditor = [openHuge](KanbanScreenFixture &f) {
        if (!openHuge(f))
            return false;
        if (!spinUntil([] { return QuickTestSupport::findItem(u"kanban.detail.edit"_s)->isEnabled(); }))
            return false;
        f.clickItem(u"kanban.detail.edit"_s);
        return shows(u"kanban.editor.confirm"_s);
    };
    all.append({u"huge-editor"_s, seedHuge, openHugeEditor});
    // All of the instructions selected.
    all.append({u"huge-editor-all"_s, seedHuge, [openHugeEditor](KanbanScreenFixture &f) {
                    if (!openHugeEditor(f))
                        return false;
                    // The click gives the field the focus that Ctrl+A needs.
                    f.clickItem(u"kanban.editor.body"_s);
                    QTest::keyClick(f.window.get(), Qt::Key_A, Qt::ControlModifier);
                    const QQuickItem *body = QuickTestSupport::findItem(u"kanban.editor.body"_s);
                    // The field keeps its text in an inner item, reached through the "area"
                    // property; selection and length are read from there.
                    const auto *area = body->property("area").value<QQuickItem *>();
                    return area->property("selectedText").toString().size() == area->property("length").toInt();
                }});
    // Adds the same four states for both shapes of text: "lines-board" to "lines-move", then
    // "word-board" to "word-move".
    for (const bool lines : {true, false}) {
        const QString kind = lines ? u"lines"_s : u"word"_s;
        const auto seed = [lines](KanbanScreenFixture &f) { seedHostile(f, lines); };
        all.append({kind + u"-board"_s, seed, [](KanbanScreenFixture &) { return shows(u"kanban.task.t3.texts"_s); }});
        all.append({kind + u"-detail"_s, seed, [](KanbanScreenFixture &f) {
                        if (!shows(u"kanban.task.t3"_s))
                            return false;
                        f.screen()->open(u"t3"_s);
                        return shows(u"kanban.detail.run.1"_s);
                    }});
        all.append({kind + u"-editor"_s, seed, [](KanbanScreenFixture &f) {
                        if (!shows(u"kanban.task.t3"_s))
                            return false;
                        f.screen()->open(u"t3"_s);
                        // The edit button may not exist yet or may still be disabled, and a click
                        // on a disabled button would do nothing.
                        if (!spinUntil([] {
                                const QQuickItem *edit = QuickTestSupport::findItem(u"kanban.detail.edit"_s);
                                return edit && edit->isEnabled();
                            }))
                            return false;
                        f.clickItem(u"kanban.detail.edit"_s);
                        return shows(u"kanban.editor.confirm"_s);
                    }});
        all.append({kind + u"-move"_s, seed, [](KanbanScreenFixture &f) {
                        if (!shows(u"kanban.task.t3"_s))
                            return false;
                        // The third task is running and goes to done, so the sheet asks for a
                        // summary and has a note field to fill.
                        f.screen()->requestMove(u"t3"_s, u"done"_s);
                        if (!shows(u"kanban.move.note"_s))
                            return false;
                        // Note and error are set directly, without a server refusal. Both take the
                        // thirty lines in the "word" states too.
                        QuickTestSupport::findItem(u"kanban.move.note"_s)->setProperty("text", hostileText(true));
                        f.store()->setError(hostileText(true));
                        return true;
                    }});
    }
    return all;
}

} // namespace

// Takes four pictures of a state: light and dark, each in two sizes. Returns 2 for a missing
// folder argument, 1 when the screen did not open or a state was not reached, and 0 otherwise.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // Has to precede the loading of any QML that uses Qt Quick Controls, which happens in the
    // fixture.
    QQuickStyle::setStyle(u"Fusion"_s);
    if (argc < 2) {
        qWarning("usage: kanban_gallery <folder>");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Only the states whose names start so, when given.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder.path());
    int failures = 0;
    for (const bool dark : {false, true}) {
        // Lives for the whole inner loop, so it is set before the fixtures of its theme are built
        // and outlasts them.
        const DesktopPalette desktop(dark);
        for (const State &state : states()) {
            // Without a second argument the prefix is a null string, which each name starts with,
            // so nothing is skipped.
            if (!state.name.startsWith(only))
                continue;
            // A fixture for each state brings its own simulator, engine and window, so seeds and
            // injected faults do not leak into the next one.
            KanbanScreenFixture fixture;
            state.before(fixture);
            // Ends the run at once, unlike a state that is not reached, which is counted and still
            // photographed as far as it got.
            if (!fixture.open()) {
                qWarning("kanban_gallery: the screen did not open");
                return 1;
            }
            // The state is brought about at the small size, so its clicks and scrolling are tried
            // where room is tightest.
            fixture.window->resize(840, 560);
            if (!state.after(fixture)) {
                qWarning("kanban_gallery: %s did not show", qPrintable(state.name));
                ++failures;
            }
            for (const QSize size : {QSize(840, 560), QSize(1400, 900)}) {
                fixture.window->resize(size);
                // Let the resize and the sheet's opening settle.
                spinUntil([] { return false; }, std::chrono::milliseconds(500));
                // Gives names such as "detail-dark-840x560.png".
                const QString path = folder.filePath(state.name + (dark ? u"-dark"_s : u"-light"_s)
                    + u"-%1x%2.png"_s.arg(size.width()).arg(size.height()));
                // A picture that cannot be written is only warned about; it does not change the
                // exit code.
                if (!fixture.window->grabWindow().save(path))
                    qWarning("kanban_gallery: could not write %s", qPrintable(path));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
