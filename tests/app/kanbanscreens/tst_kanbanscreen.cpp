// The Tasks screen against voderi-sim, driven by objectName: the boards with their lanes and
// cards, choosing a board, what stands over the board, the filters, dragging a card to another
// lane (the move sheet, then the card in its new lane once the server has answered; a refused
// drop sends nothing), and polling that runs only while the screen is shown in an active window.
// The seed's texts hold markup, which every text of the screen shows as written. Timers run on
// the test clock; any QML warning fails.
#include "AppFixture.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanCardListModel.h"
#include "kanbanscreens/KanbanLaneListModel.h"
#include "kanbanscreens/KanbanTasksScreen.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// "launch" on the standard workflow, "ops" with lanes of its own, and an empty board; titles,
// bodies, failures and board names hold markup.
QByteArray kanbanSeed(const QString &markup)
{
    JSONObject launch{{u"slug"_s, u"launch"_s}, {u"name"_s, u"Launch "_s + markup},
        {u"tasks"_s,
            JSONArray{
                JSONObject{{u"id"_s, u"t1"_s}, {u"title"_s, u"Plan "_s + markup}, {u"status"_s, u"triage"_s},
                    {u"assignee"_s, u"coder"_s}, {u"priority"_s, 2}},
                JSONObject{
                    {u"id"_s, u"t2"_s}, {u"title"_s, u"Write notes"_s}, {u"body"_s, markup}, {u"status"_s, u"todo"_s}},
                JSONObject{{u"id"_s, u"t3"_s}, {u"title"_s, u"Run it"_s}, {u"status"_s, u"running"_s},
                    {u"assignee"_s, u"writer"_s}, {u"last_failure_error"_s, markup}},
            }}};
    const JSONValue opsWorkflow = JSONValue::parse(R"({"columns": [
            {"key": "triage", "label": "Inbox", "drag_target": true}, {"key": "ready", "label": "Ready", "drag_target": true},
            {"key": "blocked", "label": "Waiting", "drag_target": true}, {"key": "done", "label": "Shipped", "drag_target": true}],
        "manual": {"triage": ["ready"], "ready": ["triage", "blocked", "done"], "blocked": ["ready"], "done": []}})");
    JSONObject ops{{u"slug"_s, u"ops"_s}, {u"display_name"_s, u"Ops"_s}, {u"workflow"_s, opsWorkflow},
        {u"tasks"_s, JSONArray{JSONObject{{u"id"_s, u"o1"_s}, {u"title"_s, u"Rotate"_s}, {u"status"_s, u"ready"_s}}}}};
    JSONObject empty{{u"slug"_s, u"empty"_s}, {u"name"_s, u"Empty"_s}, {u"tasks"_s, JSONArray{}}};
    return JSONValue(JSONObject{{u"current"_s, u"launch"_s}, {u"boards"_s, JSONArray{launch, ops, empty}}}).toJson();
}

const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 1000
    height: 700
    visible: true
    KanbanTasksView {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

struct ScreenFixture : AppFixture
{
    // Markup in the seed points here; nothing may reach it.
    LoopbackListener listener;
    const QString markup = u"<img src=\"%1/x.png\"><b>Q&A</b> &amp; \u202Eevil"_s.arg(listener.url().toString());
    ServerWorkspace *server = nullptr;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    ScreenFixture()
    {
        QuickTestSupport::prepareEngine(engine);
        sim.sim->data().kanban = SimKanbanData::fromSeed(JSONValue::parse(kanbanSeed(markup)));
        addSavedConnection(u"Lab"_s, SimFixture::tokenCredentials());
    }

    ~ScreenFixture()
    {
        window.reset();
        drainEvents();
        model.reset();
        drainEvents();
    }

    // Shows the Tasks screen of the saved connection in an active window.
    bool open()
    {
        start();
        server = loadedServer();
        if (!server)
            return false;
        sim.sim->clearRequests();
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/tests/host.qml"_s));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(model.get())}})));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        window->requestActivate();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Shows it and waits until the board has been read.
    bool openLoaded()
    {
        return open() && spinUntil([&] { return store()->hasSnapshot() && !store()->isRefreshing(); });
    }

    // Waits for a frame, so that rows and lanes stand where the window draws them.
    bool nextFrame()
    {
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        return swapped.wait(5000);
    }

    void clickItem(const QString &name)
    {
        QVERIFY(nextFrame());
        QQuickItem *item = findItem(name);
        QVERIFY2(item, qPrintable(name));
        click(item);
    }

    KanbanTasksScreen *screen() const { return qobject_cast<KanbanTasksScreen *>(findObject(u"kanban.screen"_s)); }
    KanbanWorkspace *store() const { return server->kanban(); }
    int boardReads() const { return sim.sim->requestCount("GET", "/api/plugins/kanban/board"); }
    int writes() const
    {
        int count = 0;
        for (const HttpRequest &request : sim.sim->requests()) {
            if (request.method != "GET" && request.path.startsWith("/api/plugins/kanban/"))
                ++count;
        }
        return count;
    }

    // Lane id and the ids of its cards, lane after lane.
    QStringList lanes() const
    {
        QStringList lanes;
        for (const KanbanLane &lane : screen()->lanes()->values()) {
            QStringList ids;
            for (const KanbanCardContent &card : lane.cards->values())
                ids.append(card.taskID);
            lanes.append(lane.id + u'=' + ids.join(u','));
        }
        return lanes;
    }

    QString laneOfCard(const QString &taskID) const
    {
        QQuickItem *card = findItem(u"kanban.task."_s + taskID);
        for (QQuickItem *item = card; item; item = item->parentItem()) {
            if (item->objectName().startsWith(u"kanban.lane.") && !item->objectName().endsWith(u".cards"))
                return item->objectName().mid(12);
        }
        return {};
    }

    void clickMenuItem(const QString &opener, const QString &item)
    {
        clickItem(opener);
        QVERIFY(spinUntil([&] { return isShown(item); }));
        clickItem(item);
    }

    // Drags the card by its centre onto the centre of the lane's list, in steps.
    void drag(const QString &taskID, const QString &laneID)
    {
        QVERIFY(nextFrame());
        QQuickItem *card = findItem(u"kanban.task."_s + taskID);
        QQuickItem *lane = findItem(u"kanban.lane."_s + laneID);
        QVERIFY(card && lane);
        const QPoint from = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        const QPoint to = lane->mapToScene(QPointF(lane->width() / 2, lane->height() / 2)).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(window.get(), from + (to - from) * step / 12);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    }
};

} // namespace

class KanbanScreenTest : public QObject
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

    void showsTheBoardWithItsLanesAndCards();
    void serverTextsShowAsWritten();
    void switchingBoards();
    void stateOverlay_data();
    void stateOverlay();
    void filtersNarrowTheLanes();
    void draggedCardLandsInItsNewLane();
    void refusedDropSendsNothing();
    void pollsWhileShownAndActive();
};

void KanbanScreenTest::showsTheBoardWithItsLanesAndCards()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());

    QCOMPARE(fixture.lanes(),
        (QStringList{u"triage=t1"_s, u"todo=t2"_s, u"scheduled="_s, u"ready="_s, u"running=t3"_s, u"blocked="_s,
            u"review="_s, u"done="_s}));
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    QCOMPARE(fixture.laneOfCard(u"t1"_s), u"triage"_s);
    QCOMPARE(fixture.screen()->boardTitle(), u"Launch "_s + fixture.markup);
    QCOMPARE(findItem(u"kanban.lane.todo.count"_s)->property("text").toString(), u"1"_s);
    QVERIFY(isShown(u"kanban.lane.ready.empty"_s));
    QVERIFY(!isShown(u"kanban.error"_s));
    QCOMPARE(fixture.screen()->stateRow(), KanbanStateRow::None);
    QVERIFY(findItem(u"kanban.create"_s)->isEnabled());
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(fixture.listener.requests(), QStringList());

    // A click on a card asks for its detail.
    fixture.clickItem(u"kanban.task.t2"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QCOMPARE(fixture.screen()->selectedTask()->task.id, u"t2"_s);
    fixture.clickItem(u"kanban.detail.done"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
}

void KanbanScreenTest::serverTextsShowAsWritten()
{
    ScreenFixture fixture;
    MarkupSeed markup(fixture.listener.url());
    fixture.sim.sim->data() = SimData::fromSeed(markup.seed());
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.k1"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The menus that list boards, bots and lanes, and the sheets that name the task.
    const QStringList menus{u"kanban.boards"_s, u"kanban.filter"_s};
    for (const QString &menu : menus) {
        fixture.clickItem(menu);
        QVERIFY(spinUntil([] { return isShown(u"kanban.board.markup"_s) || isShown(u"kanban.filter.all"_s); }));
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !isShown(u"kanban.board.markup"_s) && !isShown(u"kanban.filter.all"_s); }));
    }
    // Wide enough for the running lane.
    fixture.window->resize(1800, 700);
    QVERIFY(fixture.nextFrame());
    QQuickItem *card = findItem(u"kanban.task.k1"_s);
    QTest::mouseClick(fixture.window.get(), Qt::RightButton, Qt::NoModifier,
        card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    QVERIFY(spinUntil([] { return isShown(u"kanban.cardMenu.move.blocked"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.cardMenu.move.blocked"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    fixture.clickItem(u"kanban.move.cancel"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->move(); }));
    fixture.clickItem(u"kanban.task.k1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(fixture.listener.requests(), QStringList());
}

void KanbanScreenTest::switchingBoards()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
    fixture.screen()->setSearch(u"o"_s);
    const int reads = fixture.boardReads();

    fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.ops"_s);

    // The board's own lanes come from the server, read at once; the search stays.
    QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
    QCOMPARE(fixture.lanes(), (QStringList{u"triage="_s, u"ready=o1"_s, u"blocked="_s, u"done="_s}));
    QCOMPARE(fixture.screen()->boardTitle(), u"Ops"_s);
    QCOMPARE(fixture.screen()->search(), u"o"_s);
    QCOMPARE(fixture.boardReads(), reads + 1);
    QCOMPARE(
        fixture.defaults->value(KanbanWorkspace::preferenceKey(fixture.server->connection().id)), QVariant(u"ops"_s));

    // Another board on screen closes the sheet that was up.
    fixture.screen()->open(u"o1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    fixture.store()->selectBoard(u"launch"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask() && !isShown(u"kanban.detail.done"_s); }));
    QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
    QCOMPARE(fixture.screen()->search(), u"o"_s);
}

void KanbanScreenTest::stateOverlay_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plugin missing") << u"unavailable"_s << u"kanban.state.unavailable"_s;
    QTest::newRow("boards loading") << u"slow boards"_s << u"kanban.state.loadingBoards"_s;
    QTest::newRow("no boards") << u"no boards"_s << u"kanban.state.noBoards"_s;
    QTest::newRow("tasks loading") << u"slow board"_s << u"kanban.state.loadingTasks"_s;
    QTest::newRow("empty board") << u"empty"_s << u"kanban.state.noTasks"_s;
}

void KanbanScreenTest::stateOverlay()
{
    QFETCH(QString, setup);
    QFETCH(QString, shown);
    ScreenFixture fixture;
    SimServer &sim = *fixture.sim.sim;
    if (setup == u"unavailable")
        sim.data().kanban.installed = false;
    else if (setup == u"slow boards")
        sim.injectFault(SimFault::delay(3000), 1, u"api/plugins/kanban/boards"_s);
    else if (setup == u"no boards")
        sim.data().kanban.boards.clear();
    else if (setup == u"slow board")
        sim.injectFault(SimFault::delay(3000), 1, u"api/plugins/kanban/board"_s);
    else
        sim.data().kanban.current = u"empty"_s;
    QVERIFY(fixture.open());

    QVERIFY(spinUntil([&] { return isShown(shown); }));
    const QStringList rows{u"kanban.state.unavailable"_s, u"kanban.state.loadingBoards"_s, u"kanban.state.noBoards"_s,
        u"kanban.state.loadingTasks"_s, u"kanban.state.noTasks"_s};
    for (const QString &row : rows)
        QCOMPARE(isShown(row), row == shown);

    if (setup == u"unavailable") {
        QVERIFY(isShown(u"kanban.state.openDashboard"_s));
        QVERIFY(!findItem(u"kanban.create"_s)->isEnabled());
        sim.data().kanban.installed = true;
        fixture.clickItem(u"kanban.state.checkAgain"_s);
        QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
        QVERIFY(!isShown(u"kanban.state.unavailable"_s));
    } else if (setup == u"no boards") {
        QVERIFY(!findItem(u"kanban.create"_s)->isEnabled());
        QVERIFY(!findItem(u"kanban.boards"_s)->isEnabled());
    } else if (setup == u"empty") {
        QCOMPARE(findItem(u"kanban.state.noTasks"_s)->property("title").toString(), u"Your next task starts here"_s);
        // The lanes beneath still show and take clicks.
        QVERIFY(isShown(u"kanban.lane.todo.empty"_s));
        fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.launch"_s);
        QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    }
}

void KanbanScreenTest::filtersNarrowTheLanes()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());

    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.bot.coder"_s);
    QCOMPARE(fixture.screen()->filterTitle(), u"Coder"_s);
    QCOMPARE(fixture.lanes().join(u' '), u"triage=t1 todo= scheduled= ready= running= blocked= review= done="_s);
    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.unassigned"_s);
    QCOMPARE(fixture.lanes().join(u' '), u"triage= todo=t2 scheduled= ready= running= blocked= review= done="_s);

    QuickTestSupport::typeInto(u"kanban.search"_s, u"zzz"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.state.noTasks"_s); }));
    QCOMPARE(findItem(u"kanban.state.noTasks"_s)->property("title").toString(), u"No matching tasks"_s);
    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.all"_s);
    QCOMPARE(fixture.screen()->filterTitle(), u"All bots"_s);
    QVERIFY(isShown(u"kanban.state.noTasks"_s));
}

void KanbanScreenTest::draggedCardLandsInItsNewLane()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));

    fixture.drag(u"t1"_s, u"todo"_s);

    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(findItem(u"kanban.move.target.value"_s)->property("text").toString(), u"To do"_s);
    QCOMPARE(findItem(u"kanban.move.taskTitle"_s)->property("plainText").toString(), u"Plan "_s + fixture.markup);
    QCOMPARE(fixture.writes(), 0);
    fixture.clickItem(u"kanban.move.confirm"_s);

    QVERIFY(spinUntil([] { return !isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(fixture.sim.sim->requestCount("PATCH", "/api/plugins/kanban/tasks/t1"), 1);
    QVERIFY(spinUntil([&] { return fixture.laneOfCard(u"t1"_s) == u"todo"; }));
    QCOMPARE(fixture.lanes().mid(0, 2), (QStringList{u"triage="_s, u"todo=t1,t2"_s}));
}

void KanbanScreenTest::refusedDropSendsNothing()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));

    // Triage may not go to "scheduled", nor onto its own lane.
    fixture.drag(u"t1"_s, u"scheduled"_s);
    fixture.drag(u"t1"_s, u"triage"_s);
    drainEvents();

    QVERIFY(!fixture.screen()->move());
    QVERIFY(!isShown(u"kanban.move.confirm"_s));
    QCOMPARE(fixture.laneOfCard(u"t1"_s), u"triage"_s);
    QCOMPARE(fixture.writes(), 0);

    // The card's menu offers only the workflow's moves, and the archive.
    QVERIFY(fixture.screen()->moveTargets(u"triage"_s).size() == 2);
    fixture.screen()->requestMove(u"t1"_s, u"archived"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(findItem(u"kanban.move.confirm"_s)->property("text").toString(), u"Archive"_s);
    fixture.clickItem(u"kanban.move.cancel"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->move(); }));
    QCOMPARE(fixture.writes(), 0);
}

void KanbanScreenTest::pollsWhileShownAndActive()
{
    ScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QCOMPARE(fixture.boardReads(), 1);
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }));

    fixture.clock->advance(5s);
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 2; }));
    QVERIFY(spinUntil([&] { return !fixture.store()->isRefreshing(); }));

    fixture.window->hide();
    QVERIFY(spinUntil([&] { return !fixture.screen()->sceneActive(); }));
    fixture.clock->advance(15s);
    drainEvents();
    QCOMPARE(fixture.boardReads(), 2);

    // Shown again: polling starts over with a refresh at once.
    fixture.window->show();
    fixture.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 3; }));
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/boards"), 1);
}

QTEST_MAIN(KanbanScreenTest)
#include "tst_kanbanscreen.moc"
