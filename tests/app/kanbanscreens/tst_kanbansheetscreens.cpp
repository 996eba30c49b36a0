// The task detail, the task editor, the move sheet and the live chats above the board, against
// voderi-sim, driven by objectName on a seed whose texts hold markup: a task opens with its runs
// and comments and is read again on the clock, a comment is posted, tasks are moved with a note and
// archived, created (a retry keeps its idempotency key, a new draft gets a new one) and edited, and
// a running chat's chip opens that chat.
#include "KanbanScreenFixture.h"
#include "RichTextWalk.h"
#include "conversation/Conversation.h"
#include "kanbanscreens/KanbanCardContent.h"
#include "kanbanscreens/KanbanTextChunks.h"
#include "kanbanscreens/KanbanTextSegments.h"
#include "model/AgentWorkspace.h"

#include <QPointer>
#include <QQuickStyle>

#include <optional>

using namespace Qt::StringLiterals;
using namespace QuickTestSupport;
using namespace std::chrono_literals;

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

const QString detailPath = u"/api/plugins/kanban/tasks/t1"_s;

void renameT1(KanbanScreenFixture &fixture, const QString &title)
{
    fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"title"_s, title);
}

// Thirty numbered lines.
QString longText()
{
    QStringList lines;
    for (int line = 1; line <= 30; ++line)
        lines.append(u"Line "_s + QString::number(line));
    return lines.join(u'\n');
}

// The part of the item's scene rectangle that its clipping ancestors let show.
QRectF visibleSceneRect(const QQuickItem *item)
{
    QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

// `part` repeated to `length` characters.
QString repeatedTo(const QString &part, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += part;
    return text.left(length);
}

// The characters that the text edits inside `item` hold: what the window lays out for it.
qsizetype laidOutIn(const QQuickItem *item)
{
    if (item->inherits("QQuickTextEdit"))
        return item->property("length").toInt();
    qsizetype characters = 0;
    for (const QQuickItem *child : item->childItems())
        characters += laidOutIn(child);
    return characters;
}

// The most characters that one step of the event loop gave the named fields to lay out. It looks
// before each event that starts a step (a posted event, a timer, a frame's request, input from the
// window system), so two steps between two frames count apart.
class StepLayoutWatch : public QObject
{
public:
    explicit StepLayoutWatch(const QStringList &names)
        : m_names(names)
        , m_fields(names.size())
        , m_laidOut(names.size(), 0)
    {
        qApp->installEventFilter(this);
    }
    ~StepLayoutWatch() override { qApp->removeEventFilter(this); }

    qsizetype most() const { return m_most; }
    qsizetype laidOut(qsizetype field) const { return m_laidOut.at(field); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::UpdateRequest || type >= QEvent::User
            || event->spontaneous())
            measure();
        return false;
    }

private:
    void measure()
    {
        for (qsizetype index = 0; index < m_names.size(); ++index) {
            if (!m_fields[index])
                m_fields[index] = findItem(m_names.at(index));
            if (m_fields[index]) {
                const qsizetype now = laidOutIn(m_fields[index]);
                m_most = std::max(m_most, now - m_laidOut.at(index));
                m_laidOut[index] = now;
            }
        }
    }

    QStringList m_names;
    QList<QPointer<QQuickItem>> m_fields;
    QList<qsizetype> m_laidOut;
    qsizetype m_most = 0;
};

QQuickItem *segmentOf(QQuickItem *field, int index)
{
    QVariant segment;
    QMetaObject::invokeMethod(field, "segmentAt", Q_RETURN_ARG(QVariant, segment), Q_ARG(QVariant, index));
    return segment.value<QQuickItem *>();
}

void placeCaret(QQuickItem *field, int segment, int position)
{
    QMetaObject::invokeMethod(field, "focusSegment", Q_ARG(QVariant, segment), Q_ARG(QVariant, position));
}

// Whether the caret is in the field's segment at `index`, at `position` (-1: its end).
bool caretAt(QQuickItem *field, int index, int position)
{
    const QQuickItem *segment = segmentOf(field, index);
    return segment && segment->hasActiveFocus() && field->property("area").value<QQuickItem *>() == segment
        && segment->property("cursorPosition").toInt()
        == (position < 0 ? segment->property("length").toInt() : position);
}

bool titleReads(const QString &title)
{
    return spinUntil([&] { return textOf(u"kanban.detail.title"_s) == title; });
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
    void detailReloadsOnTheClockSkipsWhileBusyAndDropsStaleReloads();
    void moveAsksForANoteAndSendsIt();
    void editorCreatesWithOneKeyPerDraftAndEdits();
    void liveChatsListRunningChatsAndOpenOne();
    void longTextsKeepTheCaretInView_data();
    void longTextsKeepTheCaretInView();
    void moveSheetKeepsItsTextsInside();
    void aLongTaskIsEditedInSegments();
    void detailClosesOnlyWhenAsked();
    void moveOutsideTheWorkflowSendsNothing();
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

void KanbanSheetScreensTest::detailReloadsOnTheClockSkipsWhileBusyAndDropsStaleReloads()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    // The board's own polling sleeps on the same clock.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }));
    const int boardSleepers = fixture.clock->pendingSleepCount();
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
    renameT1(fixture, u"Plan busy"_s);
    fixture.clock->advance(5s);
    QVERIFY(spinUntil(asleep));
    QVERIFY(fixture.store()->isMutating());
    QCOMPARE(reads(), 2);
    QVERIFY(titleReads(u"Plan busy"_s));
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.commentRow.0"_s); }));
    QCOMPARE(reads(), 3);

    // A pass's read answered late, after a newer read, is dropped.
    fixture.sim.sim->injectFault(SimFault::delay(1500), 1, detailPath.mid(1), "GET");
    fixture.clock->advance(5s);
    QVERIFY(spinUntil([&] { return reads() == 4; }));
    renameT1(fixture, u"Plan fresh"_s);
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.todo"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.cancel"_s); }));
    fixture.clickItem(u"kanban.move.cancel"_s);
    QVERIFY(titleReads(u"Plan fresh"_s));
    QVERIFY(spinUntil(asleep));
    QCOMPARE(reads(), 5);
    QCOMPARE(textOf(u"kanban.detail.title"_s), u"Plan fresh"_s);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanSheetScreensTest::moveAsksForANoteAndSendsIt()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    // Its one task is ready, so it may be blocked or done.
    fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.ops"_s);
    // Its lane lies beyond the window's edge.
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.o1"_s); }));
    fixture.screen()->open(u"o1"_s);
    QVERIFY(
        spinUntil([] { return findItem(u"kanban.detail.move"_s) && findItem(u"kanban.detail.move"_s)->isEnabled(); }));
    fixture.clickMenuItem(u"kanban.detail.move"_s, u"kanban.detail.move.blocked"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.note"_s); }));
    QCOMPARE(textOf(u"kanban.move.title"_s), u"Move task"_s);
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
    QCOMPARE(body[u"block_reason"].string().value_or(QString()), u"Waits for keys "_s);
    QVERIFY(spinUntil([] { return textOf(u"kanban.detail.status.value"_s) == u"Blocked"_s; }));
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.blocked"_s); }));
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

    // Two creates fail: the retry of the same draft sends the same key, a changed draft a new one.
    fixture.sim.sim->injectFault(
        SimFault::withStatus(500, R"({"detail": "down"})"), 2, u"api/plugins/kanban/tasks"_s, "POST");
    const auto creates = [&] { return fixture.sim.sim->requestsTo("POST", "/api/plugins/kanban/tasks"); };
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.editor.error"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([&] { return creates().size() == 2 && !fixture.store()->isMutating(); }));
    QVERIFY(isShown(u"kanban.editor.error"_s));
    type(u"kanban.editor.body"_s, u"Soon"_s);
    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    QStringList keys;
    for (const HttpRequest &request : creates())
        keys.append(JSONValue::parse(request.body)[u"idempotency_key"].string().value_or(QString()));
    QCOMPARE(keys.size(), qsizetype(3));
    QCOMPARE(keys[0], keys[1]);
    QVERIFY(keys[2] != keys[1]);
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

void KanbanSheetScreensTest::liveChatsListRunningChatsAndOpenOne()
{
    KanbanScreenFixture fixture;
    // A chat asked to "Ask" waits for an approval; every chat runs for an hour.
    fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"match":"Ask","steps":[
            {"approval":{"command":"make","description":"Build it","choices":["once","deny"]}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})"),
        JSONValue::parse(R"({"steps":[{"event":{"type":"status.update","payload":{"text":"Holding"}}},
            {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
    QVERIFY(fixture.openLoaded());
    QVERIFY(!isShown(u"kanban.liveChats"_s));

    QList<QPointer<Conversation>> chats;
    for (const auto &[sessionID, prompt] : {std::pair(u"s2"_s, u"Ask"_s), std::pair(u"s1"_s, u"Go"_s)}) {
        AgentWorkspace *workspace = fixture.server->workspace(u"coder"_s);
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
    QVERIFY(!isShown(first + u".question"_s));
    QVERIFY(spinUntil([&] { return findItem(first)->x() < findItem(second)->x(); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The question mark goes once the approval is answered.
    chats[0]->startResolvingApproval(u"once"_s);
    QVERIFY(spinUntil([&] { return !isShown(second + u".question"_s); }));

    fixture.clickItem(second);
    QVERIFY(spinUntil([&] { return fixture.model->tab() == AppTab::chats; }));
    QCOMPARE(fixture.server->chatPath().size(), qsizetype(1));
    QCOMPARE(fixture.server->chatPath().first().sessionID, u"s2"_s);
    QCOMPARE(fixture.server->chatPath().first().profileID, u"coder"_s);
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanSheetScreensTest::longTextsKeepTheCaretInView_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("field");
    QTest::newRow("title") << u"editor"_s << u"kanban.editor.title"_s;
    QTest::newRow("instructions") << u"editor"_s << u"kanban.editor.body"_s;
    QTest::newRow("comment") << u"detail"_s << u"kanban.detail.comment"_s;
    QTest::newRow("note") << u"move"_s << u"kanban.move.note"_s;
}

void KanbanSheetScreensTest::longTextsKeepTheCaretInView()
{
    QFETCH(QString, sheet);
    QFETCH(QString, field);
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    if (sheet == u"editor")
        fixture.clickItem(u"kanban.create"_s);
    else if (sheet == u"detail")
        fixture.clickItem(u"kanban.task.t1"_s);
    else
        fixture.screen()->requestMove(u"t1"_s, u"blocked"_s);
    QVERIFY(spinUntil([&] { return isShown(field); }));
    QVERIFY(fixture.nextFrame());

    type(field, longText());
    fixture.clickItem(field);
    QTest::keyClick(fixture.window.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(fixture.nextFrame());

    QQuickItem *shown = findItem(field);
    QQuickItem *edit
        = shown->property("cursorRectangle").isValid() ? shown : shown->property("area").value<QQuickItem *>();
    QVERIFY(edit);
    QCOMPARE(edit->property("cursorPosition").toInt(), longText().size());
    // The field stops growing at its limit, and the caret's line is inside what it shows.
    QVERIFY(shown->height() < edit->property("contentHeight").toReal());
    const QRectF caret = edit->mapRectToItem(shown, edit->property("cursorRectangle").toRectF());
    QVERIFY2(caret.top() >= 0 && caret.bottom() <= shown->height(),
        qPrintable(u"caret %1..%2 in %3"_s.arg(caret.top()).arg(caret.bottom()).arg(shown->height())));
}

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
    fixture.store()->setError(longText());
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.error"_s); }));
    QVERIFY(fixture.nextFrame());

    // The headline keeps to a few lines, is handed no more than they can show, and nothing is
    // drawn below the sheet's content.
    QQuickItem *headline = findItem(u"kanban.move.taskTitle"_s);
    QVERIFY(headline->property("plainText").toString().size() <= KanbanCardContent::longestText + 1);
    QVERIFY(headline->property("lineCount").toInt() <= 3);
    QVERIFY(headline->property("truncated").toBool());
    const QQuickItem *cancel = findItem(u"kanban.move.cancel"_s);
    const qreal footerTop = cancel->mapToScene(QPointF(0, 0)).y();
    for (const QString &name : {u"kanban.move.taskTitle"_s, u"kanban.move.note"_s, u"kanban.move.error"_s}) {
        const QRectF shown = visibleSceneRect(findItem(name));
        QVERIFY2(shown.isEmpty() || shown.bottom() <= footerTop, qPrintable(name));
    }
}

void KanbanSheetScreensTest::aLongTaskIsEditedInSegments()
{
    KanbanScreenFixture fixture;
    // The title one paragraph, the instructions lines, each 100,000 characters with markup.
    const QString title = repeatedTo(u"Plan "_s + fixture.markup + u' ', 100000);
    const QString body = repeatedTo(u"Step "_s + fixture.markup + u'\n', 100000);
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    task->fields.insert(u"title"_s, title);
    task->fields.insert(u"body"_s, body);
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(
        spinUntil([] { return findItem(u"kanban.detail.edit"_s) && findItem(u"kanban.detail.edit"_s)->isEnabled(); }));

    // From the click on, no step lays out more than a frame's budget of either field at once.
    const QStringList names{u"kanban.editor.title"_s, u"kanban.editor.body"_s};
    std::optional<StepLayoutWatch> steps(std::in_place, names);
    fixture.clickItem(u"kanban.detail.edit"_s);
    QVERIFY(spinUntil(
        [&] {
            return textOf(names[0]) == title && textOf(names[1]) == body
                && !findItem(names[0])->property("filling").toBool()
                && !findItem(names[1])->property("filling").toBool() && steps->laidOut(0) >= title.size()
                && steps->laidOut(1) >= body.size() - 100;
        },
        60s));
    QVERIFY2(steps->most() <= KanbanTextChunks::frameBudget + 1, qPrintable(QString::number(steps->most())));
    steps.reset();
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The caret steps from segment to segment with the arrows.
    QQuickItem *titleField = findItem(names[0]);
    const int titleSegments = titleField->property("segmentCount").toInt();
    QVERIFY(titleSegments > 1);
    QVERIFY(fixture.nextFrame());
    placeCaret(titleField, 1, 0);
    QVERIFY(caretAt(titleField, 1, 0));
    QTest::keyClick(fixture.window.get(), Qt::Key_Left);
    QVERIFY(caretAt(titleField, 0, -1));
    QTest::keyClick(fixture.window.get(), Qt::Key_Right);
    QVERIFY(caretAt(titleField, 1, 0));
    QTest::keyClick(fixture.window.get(), Qt::Key_Up);
    QVERIFY(spinUntil([&] { return segmentOf(titleField, 0)->hasActiveFocus(); }));
    QTest::keyClick(fixture.window.get(), Qt::Key_Down);
    QVERIFY(spinUntil([&] { return segmentOf(titleField, 1)->hasActiveFocus(); }));

    // Backspace at a segment's start takes the character before it; Delete at a segment's end takes
    // the line break after it.
    const qsizetype titleCut = KanbanTextSegments::split(title).first().text.size();
    placeCaret(titleField, 1, 0);
    QTest::keyClick(fixture.window.get(), Qt::Key_Backspace);
    QCOMPARE(textOf(names[0]), QString(title).remove(titleCut - 1, 1));
    QVERIFY(caretAt(titleField, 0, int(titleCut - 1)));
    QCOMPARE(titleField->property("segmentCount").toInt(), titleSegments - 1);
    QQuickItem *bodyField = findItem(names[1]);
    const KanbanTextSegments::Segment firstLines = KanbanTextSegments::split(body).first();
    QVERIFY(firstLines.lineBreakAfter);
    placeCaret(bodyField, 0, -1);
    QTest::keyClick(fixture.window.get(), Qt::Key_Delete);
    const QString editedBody = QString(body).remove(firstLines.text.size(), 1);
    QCOMPARE(textOf(names[1]), editedBody);

    // Ctrl+End takes the caret to the end of the last segment, and the field shows it.
    const int bodySegments = bodyField->property("segmentCount").toInt();
    QTest::keyClick(fixture.window.get(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(caretAt(bodyField, bodySegments - 1, -1));
    QVERIFY(fixture.nextFrame());
    const QQuickItem *lastSegment = bodyField->property("area").value<QQuickItem *>();
    const QRectF caret = lastSegment->mapRectToItem(bodyField, lastSegment->property("cursorRectangle").toRectF());
    QVERIFY2(caret.top() >= 0 && caret.bottom() <= bodyField->height(),
        qPrintable(u"caret %1..%2 in %3"_s.arg(caret.top()).arg(caret.bottom()).arg(bodyField->height())));

    // Select All takes in every segment.
    // A click ends it; a key typed over it replaces the whole title.
    placeCaret(titleField, 2, 3);
    QTest::keyClick(fixture.window.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(titleField->property("allSelected").toBool());
    QuickTestSupport::click(titleField);
    QVERIFY(!titleField->property("allSelected").toBool());
    for (int index = 0; index < titleField->property("segmentCount").toInt(); ++index)
        QCOMPARE(segmentOf(titleField, index)->property("selectedText").toString(), QString());
    QTest::keyClick(fixture.window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const char key : {'S', 'h', 'o', 'r', 't'})
        QTest::keyClick(fixture.window.get(), key);
    QCOMPARE(textOf(names[0]), u"Short"_s);
    QVERIFY(!titleField->property("allSelected").toBool());
    QCOMPARE(titleField->property("segmentCount").toInt(), 1);

    fixture.clickItem(u"kanban.editor.confirm"_s);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.editor.confirm"_s); }));
    const QList<HttpRequest> edits = fixture.sim.sim->requestsTo("PATCH", "/api/plugins/kanban/tasks/t1");
    QCOMPARE(edits.size(), qsizetype(1));
    const JSONValue sent = JSONValue::parse(edits.first().body);
    QCOMPARE(sent[u"title"].string().value_or(QString()), u"Short"_s);
    QCOMPARE(sent[u"body"].string().value_or(QString()), editedBody);
}

void KanbanSheetScreensTest::detailClosesOnlyWhenAsked()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.comment"_s); }));
    type(u"kanban.detail.comment"_s, u"Half a thought"_s);

    // A click beside the sheet keeps it and the comment; "Done" closes it.
    QTest::mouseClick(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    drainEvents();
    QVERIFY(isShown(u"kanban.detail.comment"_s));
    QCOMPARE(textOf(u"kanban.detail.comment"_s), u"Half a thought"_s);
    fixture.clickItem(u"kanban.detail.done"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
}

void KanbanSheetScreensTest::moveOutsideTheWorkflowSendsNothing()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    // No column of the workflow has this id.
    fixture.screen()->requestMove(u"t1"_s, u"parked"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(textOf(u"kanban.move.target.value"_s), u"parked"_s);
    QVERIFY(findItem(u"kanban.move.confirm"_s)->isEnabled());

    fixture.clickItem(u"kanban.move.confirm"_s);
    drainEvents();

    QVERIFY(isShown(u"kanban.move.confirm"_s));
    QVERIFY(!fixture.store()->isMutating());
    QCOMPARE(fixture.store()->error(), std::nullopt);
    QCOMPARE(fixture.writes(), 0);
}

QTEST_MAIN(KanbanSheetScreensTest)
#include "tst_kanbansheetscreens.moc"
