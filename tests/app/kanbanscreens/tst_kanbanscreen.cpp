// The Tasks screen against voderi-sim, driven by objectName: the boards with their lanes and
// cards, choosing a board, what stands over the board, the filters, dragging a card to another
// lane (the move sheet, then the card in its new lane once the server has answered; a refused
// drop sends nothing), polling that runs only while the screen is shown in an active window, and
// polls that redraw only the cards whose task changed.
// The seed's texts hold markup, which every text of the screen shows as written. Timers run on
// the test clock; any QML warning fails.
#include "KanbanScreenFixture.h"
#include "MarkupSeed.h"
#include "RichTextWalk.h"

#include <QPointer>
#include <QQuickStyle>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// Where the item draws: its bounds, or its text's when that is larger, within what its clipping
// ancestors let show.
QRectF drawnSceneRect(const QQuickItem *item)
{
    // Starts from the item's own rectangle in its own coordinates, because text can paint past its
    // item. A label 100 wide whose contentWidth is 180 counts as 180 wide, while one whose text is
    // narrower keeps its 100.
    QRectF drawn(0, 0, item->width(), item->height());
    // A Flickable has a contentWidth too, but there it is the extent that can be scrolled to, not
    // what is painted, so it is left out. Without the exception, a list longer than its lane would
    // count as drawing outside it.
    if (item->property("contentWidth").isValid() && !item->inherits("QQuickFlickable")) {
        drawn.setWidth(qMax(drawn.width(), item->property("contentWidth").toReal()));
        drawn.setHeight(qMax(drawn.height(), item->property("contentHeight").toReal()));
    }
    QRectF shown = item->mapRectToScene(drawn);
    // The walk begins at the parent, so an item's own clip does not shorten its result. Only
    // ancestors that clip cut the rectangle down. One that is scrolled wholly out of view ends up
    // empty, which drawnOutside() skips.
    for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

// The shown items under `root` that draw outside its bounds, by class and text.
QStringList drawnOutside(const QQuickItem *root)
{
    // The bounds are widened by one pixel on each side so that fractional positions and rounding
    // are not reported. With a root from 0 to 280, a text ending at 280.6 passes and one ending at
    // 282 is reported.
    const QRectF bounds = root->mapRectToScene(QRectF(0, 0, root->width(), root->height())).adjusted(-1, -1, 1, 1);
    QStringList outside;
    // A depth-first walk with its own stack, starting at the root itself, so a root whose own text
    // overflows is reported as well. The names come in the order of the walk, which does not
    // matter to callers that expect an empty list.
    QList<const QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        const QQuickItem *item = pending.takeLast();
        // This has to come before the children are pushed: a child of a fully transparent item may
        // have an opacity of 1 itself and still not be seen. Skipping the item drops its whole
        // subtree.
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        const QRectF drawn = drawnSceneRect(item);
        if (!drawn.isEmpty() && !bounds.contains(drawn))
            outside.append(QString::fromLatin1(item->metaObject()->className()) + u' '
                + item->property("text").toString().left(20));
        for (const QQuickItem *child : item->childItems())
            pending.append(child);
    }
    return outside;
}

// What the lanes and their card lists tell their views, one line per row touched:
// "todo changed t2", "running removed t3", "lanes changed review"; rows moved and lists reset too.
class ViewSignals
{
public:
    // The card models are taken from the lanes that exist now, so the board must be loaded before
    // this is built. A lane that arrives later is reported through the "lanes" model, but its
    // cards are not watched.
    explicit ViewSignals(const KanbanTasksScreen &screen)
    {
        watch(screen.lanes(), u"lanes"_s, KanbanLaneListModel::LaneIDRole);
        for (const KanbanLane &lane : screen.lanes()->values())
            watch(lane.cards, lane.id, KanbanCardListModel::TaskIDRole);
    }
    // The connections have no context object and their lambdas hold `this`, so they must be cut
    // here. A model that outlives this object would otherwise write into a destroyed list.
    ~ViewSignals()
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
    }

    // Sorted because the order in which the lanes and their card lists report is not part of what
    // the tests check. Repeats stay in, so a row that is told about twice gives two lines and
    // fails the comparison.
    QStringList events() const
    {
        QStringList sorted = m_events;
        sorted.sort();
        return sorted;
    }

private:
    void watch(QAbstractItemModel *model, const QString &name, int keyRole)
    {
        // The key is read from the model while the signal is being delivered, so the row must hold
        // the right task at that moment. That is why removals and moves are recorded from the
        // "about to" signals, while insertions and changes are recorded once the row is in place.
        const auto record = [this, model, name, keyRole](const QString &what, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_events.append(name + u' ' + what + u' ' + model->index(row, 0).data(keyRole).toString());
        };
        m_connections += {
            QObject::connect(model, &QAbstractItemModel::dataChanged,
                [record](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    record(u"changed"_s, topLeft.row(), bottomRight.row());
                }),
            QObject::connect(model, &QAbstractItemModel::rowsInserted,
                [record](const QModelIndex &, int first, int last) { record(u"inserted"_s, first, last); }),
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved,
                [record](const QModelIndex &, int first, int last) { record(u"removed"_s, first, last); }),
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved,
                [record](const QModelIndex &, int first, int last) { record(u"moved"_s, first, last); }),
            QObject::connect(
                model, &QAbstractItemModel::modelReset, [this, name] { m_events.append(name + u" reset"_s); }),
            QObject::connect(
                model, &QAbstractItemModel::layoutChanged, [this, name] { m_events.append(name + u" relaid"_s); }),
        };
    }

    // Kept in the order the signals came; only the copy that events() returns is sorted.
    QStringList m_events;
    QList<QMetaObject::Connection> m_connections;
};

// The messages Qt logs while it lives, at every level: the engine tells of an object destroyed
// while it was being built only as information.
class LoggedMessages
{
public:
    // Qt takes a plain function as its message handler, so the state is static and only one of
    // these objects may live at a time. A second would take handle() as its own predecessor, and
    // handle() would then call itself without end.
    LoggedMessages() { s_previous = qInstallMessageHandler(&LoggedMessages::handle); }
    ~LoggedMessages() { qInstallMessageHandler(s_previous); }

    QStringList take() { return std::exchange(s_messages, {}); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The message is kept and then passed on, so the handler that was there before still sees
        // it. Swallowing it here would hide warnings from whatever else listens for them.
        s_messages.append(message);
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_messages;
};

} // namespace

// The tests build their own KanbanScreenFixture as a local, so no board, window or simulated
// server carries over from one to the next. The usual shape is to change the simulated server's
// data, open the screen, act on it, and then wait with spinUntil(), since cards, menus and answers
// come through the event loop.
class KanbanScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Quick Controls settles on its style when the controls are first loaded, so this must run
    // before any test opens a window.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    void init()
    {
        // Warnings left over from earlier are thrown away first, so that the check in cleanup()
        // speaks only for the test that is about to run.
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }
    void cleanup()
    {
        // The test's fixture is already gone by now. Draining first lets deferred deletions and
        // queued calls run, so a warning they raise still counts against this test and not the
        // next.
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void showsTheBoardWithItsLanesAndCards();
    void serverTextsShowAsWritten();
    void switchingBoards();
    void stateOverlay_data();
    void stateOverlay();
    void filtersNarrowTheLanes();
    void changesWhileLanesListTheirCards_data();
    void changesWhileLanesListTheirCards();
    void cardMenuOpensOnEveryFirstRightClick();
    void cardsLetGoWhileBuilt_data();
    void cardsLetGoWhileBuilt();
    void draggedCardLandsInItsNewLane();
    void refusedDropSendsNothing();
    void dragOutlivesItsCard();
    void longServerTextsStayInTheirCards_data();
    void longServerTextsStayInTheirCards();
    void boardShowsAndScrollsToHiddenLanes();
    void pollsWhileShownAndActive();
    void pollRedrawsOnlyWhatChanged_data();
    void pollRedrawsOnlyWhatChanged();
};

// Checks the lanes first as the models hold them and then as they stand on screen. The strings
// from lanes() are a lane's id, an equals sign and its cards' ids joined by commas, so an empty
// lane reads "ready=".
void KanbanScreenTest::showsTheBoardWithItsLanesAndCards()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());

    QCOMPARE(fixture.lanes(),
        (QStringList{u"triage=t1"_s, u"todo=t2"_s, u"scheduled="_s, u"ready="_s, u"running=t3"_s, u"blocked="_s,
            u"review="_s, u"done="_s}));
    // A card's texts follow the card.
    QVERIFY(spinUntil([] {
        // The walk for rich text below looks at items that exist. If it ran before the cards'
        // texts were built, it would find nothing to object to and prove nothing.
        return isShown(u"kanban.task.t1.texts"_s) && isShown(u"kanban.task.t2.texts"_s)
            && isShown(u"kanban.task.t3.texts"_s);
    }));
    QCOMPARE(fixture.laneOfCard(u"t1"_s), u"triage"_s);
    QCOMPARE(fixture.screen()->boardTitle(), u"Launch "_s + fixture.markup);
    QCOMPARE(findItem(u"kanban.lane.todo.count"_s)->property("text").toString(), u"1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.lane.ready.empty"_s); }));
    QVERIFY(!isShown(u"kanban.error"_s));
    QCOMPARE(fixture.screen()->stateRow(), KanbanStateRow::None);
    QVERIFY(findItem(u"kanban.create"_s)->isEnabled());
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(fixture.listener.requests(), QStringList());

    // A click on a card asks for its detail.
    fixture.clickItem(u"kanban.task.t2"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QCOMPARE(fixture.screen()->selectedTask()->task.id, u"t2"_s);
    // The sheet is closed from its own button, and the test waits for the selection itself to
    // clear, not just for the sheet to go.
    fixture.clickItem(u"kanban.detail.done"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
}

// Goes through the places that show server texts one after another, and looks for rich text while
// each is open, because a menu or sheet that is not up has nothing to inspect.
void KanbanScreenTest::serverTextsShowAsWritten()
{
    KanbanScreenFixture fixture;
    // The seed is given the listener's address, so a text wrongly rendered as markup that loaded
    // something from there would leave a request behind. The last check of the test relies on
    // this.
    MarkupSeed markup(fixture.listener.url());
    // The data is replaced before the screen opens, so the very first reads already carry the
    // markup.
    fixture.sim.sim->data() = SimData::fromSeed(markup.seed());
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.k1.texts"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The menus that list boards, bots and lanes, and the sheets that name the task.
    const QStringList menus{u"kanban.boards"_s, u"kanban.filter"_s};
    for (const QString &menu : menus) {
        fixture.clickItem(menu);
        // The loop serves two different menus, so it waits for an entry of either one. After
        // Escape it waits for both to be gone, so the next click does not land on a menu that is
        // still closing.
        QVERIFY(spinUntil([] { return isShown(u"kanban.board.markup"_s) || isShown(u"kanban.filter.all"_s); }));
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !isShown(u"kanban.board.markup"_s) && !isShown(u"kanban.filter.all"_s); }));
    }
    // Wide enough for the running lane.
    fixture.window->resize(1800, 700);
    // The resize moves and reveals lanes. The card's position is worked out only after a frame has
    // been laid out, or the right click would go to where the card used to be.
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
    // The sheet stands over the board, so the card is clicked only once the cancelled move is
    // gone.
    QVERIFY(spinUntil([&] { return !fixture.screen()->move(); }));
    fixture.clickItem(u"kanban.task.k1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(fixture.listener.requests(), QStringList());
}

// Switches once through the menu and once directly on the store. The first checks what is kept and
// what is read, the second that an open detail sheet does not survive its board.
void KanbanScreenTest::switchingBoards()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    fixture.clickItem(u"kanban.task.t1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask(); }));
    fixture.screen()->setSearch(u"o"_s);
    // Taken just before the switch, so that `reads + 1` below means that choosing a board causes
    // one read of it, no more.
    const int reads = fixture.boardReads();

    fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.ops"_s);

    // The board comes from the server, read at once; the search stays.
    QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
    QCOMPARE(fixture.lanes(),
        (QStringList{u"triage="_s, u"todo="_s, u"scheduled="_s, u"ready=o1"_s, u"running="_s, u"blocked="_s,
            u"review="_s, u"done="_s}));
    QCOMPARE(fixture.screen()->boardTitle(), u"Ops"_s);
    QCOMPARE(fixture.screen()->search(), u"o"_s);
    QCOMPARE(fixture.boardReads(), reads + 1);
    // The choice is saved under a key made from the connection's id, so it belongs to this server.
    QCOMPARE(
        fixture.defaults->value(KanbanWorkspace::preferenceKey(fixture.server->connection().id)), QVariant(u"ops"_s));

    // Another board on screen closes the sheet that was up.
    fixture.screen()->open(u"o1"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.detail.done"_s); }));
    // The sheet is up and covers the menu, so the board is switched through the store this time.
    fixture.store()->selectBoard(u"launch"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->selectedTask() && !isShown(u"kanban.detail.done"_s); }));
    QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
    QCOMPARE(fixture.screen()->search(), u"o"_s);
    // Cleared so that the wait for t1 does not depend on whether its texts happen to match "o".
    fixture.screen()->setSearch(QString());
    QVERIFY(spinUntil([&] { return fixture.laneOfCard(u"t1"_s) == u"triage"; }));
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

// The setup must be in place before open(), which starts the reads: a delay or a changed board
// list set afterwards could miss them. The two "slow" rows hold an answer back so that the loading
// state stays up long enough to be seen.
void KanbanScreenTest::stateOverlay()
{
    QFETCH(QString, setup);
    QFETCH(QString, shown);
    KanbanScreenFixture fixture;
    SimServer &sim = *fixture.sim.sim;
    // The last branch stands for the "empty" row, so a new setup name needs a branch of its own
    // before it.
    if (setup == u"unavailable")
        sim.data().kanban.installed = false;
    else if (setup == u"slow boards")
        sim.injectFault(SimFault::delay(3000), 1, u"api/plugins/kanban/boards"_s);
    else if (setup == u"no boards")
        sim.data().kanban.boards.clear();
    else if (setup == u"slow board")
        fixture.delayBoardRead(3000);
    else
        sim.data().kanban.current = u"empty"_s;
    QVERIFY(fixture.open());

    QVERIFY(spinUntil([&] { return isShown(shown); }));
    const QStringList rows{u"kanban.state.unavailable"_s, u"kanban.state.loadingBoards"_s, u"kanban.state.noBoards"_s,
        u"kanban.state.loadingTasks"_s, u"kanban.state.noTasks"_s};
    // One state at a time: the expected row must be shown and the other four hidden.
    for (const QString &row : rows)
        QCOMPARE(isShown(row), row == shown);

    if (setup == u"unavailable") {
        QVERIFY(isShown(u"kanban.state.openDashboard"_s));
        QVERIFY(!findItem(u"kanban.create"_s)->isEnabled());
        // The plugin appears on the server while the screen is open, so "check again" must be
        // enough to recover without reopening the window.
        sim.data().kanban.installed = true;
        fixture.clickItem(u"kanban.state.checkAgain"_s);
        QVERIFY(spinUntil([&] { return fixture.store()->hasSnapshot(); }));
        QVERIFY(!isShown(u"kanban.state.unavailable"_s));
    } else if (setup == u"no boards") {
        QVERIFY(!findItem(u"kanban.create"_s)->isEnabled());
        QVERIFY(!findItem(u"kanban.boards"_s)->isEnabled());
    } else if (setup == u"empty") {
        QCOMPARE(findItem(u"kanban.state.noTasks"_s)->property("title").toString(), u"Your next task starts here"_s);
        // The lanes still show and take clicks; the placeholder has a room of its own beside them,
        // clear of every lane.
        QVERIFY(spinUntil([] { return isShown(u"kanban.lane.todo.empty"_s); }));
        const QQuickItem *placeholder = findItem(u"kanban.state.noTasks"_s);
        const QRectF placed = placeholder->mapRectToScene(QRectF(0, 0, placeholder->width(), placeholder->height()));
        for (const QString &lane : {u"kanban.lane.triage"_s, u"kanban.lane.todo"_s, u"kanban.lane.scheduled"_s}) {
            const QQuickItem *laneItem = findItem(lane);
            // An item without any size would intersect nothing and pass the next check for free.
            // Asking first for a lane that exists and is taller than the placeholder makes the
            // check for overlap count.
            QVERIFY2(laneItem && laneItem->height() > placed.height(), qPrintable(lane));
            QVERIFY2(!laneItem->mapRectToScene(QRectF(0, 0, laneItem->width(), laneItem->height())).intersects(placed),
                qPrintable(lane));
        }
        // Staying clear of the lanes would also be true of a placeholder pushed out of the window,
        // so part of it has to lie inside.
        QVERIFY(placed.intersects(QRectF(0, 0, fixture.window->width(), fixture.window->height())));
        // Leaves the empty board through the menu, which shows that the placeholder does not get
        // in the way of the cards that follow.
        fixture.clickMenuItem(u"kanban.boards"_s, u"kanban.board.launch"_s);
        QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    }
}

// The filters take cards away, not lanes: the eight lanes stay in place and in order whatever is
// chosen. "Coder" leaves only t1 and "unassigned" only t2, so t3 belongs to neither.
void KanbanScreenTest::filtersNarrowTheLanes()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());

    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.bot.coder"_s);
    QCOMPARE(fixture.screen()->filterTitle(), u"Coder"_s);
    // The menu closes with the choice, which it shows next time.
    QVERIFY(spinUntil([] { return !isShown(u"kanban.filter.bot.coder"_s); }));
    fixture.clickItem(u"kanban.filter"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.filter.bot.coder"_s); }));
    QVERIFY(findItem(u"kanban.filter.bot.coder"_s)->property("checked").toBool());
    QVERIFY(!findItem(u"kanban.filter.all"_s)->property("checked").toBool());
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QVERIFY(spinUntil([] { return !isShown(u"kanban.filter.bot.coder"_s); }));
    QCOMPARE(fixture.lanes().join(u' '), u"triage=t1 todo= scheduled= ready= running= blocked= review= done="_s);
    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.unassigned"_s);
    QCOMPARE(fixture.lanes().join(u' '), u"triage= todo=t2 scheduled= ready= running= blocked= review= done="_s);

    // No task matches "zzz", so the placeholder comes up with another title than on a board that
    // has no tasks. It stays when the bot filter goes back to all, because the search still
    // applies.
    QuickTestSupport::typeInto(u"kanban.search"_s, u"zzz"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.state.noTasks"_s); }));
    QCOMPARE(findItem(u"kanban.state.noTasks"_s)->property("title").toString(), u"No matching tasks"_s);
    fixture.clickMenuItem(u"kanban.filter"_s, u"kanban.filter.all"_s);
    QCOMPARE(fixture.screen()->filterTitle(), u"All bots"_s);
    QVERIFY(isShown(u"kanban.state.noTasks"_s));
}

void KanbanScreenTest::changesWhileLanesListTheirCards_data()
{
    QTest::addColumn<QString>("change");
    // Made as the lanes come, or a frame later, when some lanes list their cards and others not.
    QTest::addColumn<bool>("aFrameLater");
    QTest::addColumn<QStringList>("lanes");
    // A card shown at the end, and its lane.
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("lane");

    // What the search for "notes" leaves: t2 alone, with t1 and t3 gone from their lanes.
    const QStringList searched{u"triage="_s, u"todo=t2"_s, u"scheduled="_s, u"ready="_s, u"running="_s, u"blocked="_s,
        u"review="_s, u"done="_s};
    const QStringList ops{u"triage="_s, u"todo="_s, u"scheduled="_s, u"ready=o1"_s, u"running="_s, u"blocked="_s,
        u"review="_s, u"done="_s};
    // The status of t1 becomes "review" on the server, so it leaves "triage" while t2 and t3 stay
    // where they are.
    const QStringList refreshed{u"triage="_s, u"todo=t2"_s, u"scheduled="_s, u"ready="_s, u"running=t3"_s,
        u"blocked="_s, u"review=t1"_s, u"done="_s};
    // Three changes at two moments make six rows. The lanes expected do not depend on the moment:
    // when the change strikes must make no difference to how the board ends up.
    for (const bool later : {false, true}) {
        const char *const when = later ? ", a frame later" : ", with the lanes";
        QTest::addRow("search%s", when) << u"search"_s << later << searched << u"t2"_s << u"todo"_s;
        QTest::addRow("another board%s", when) << u"board"_s << later << ops << u"o1"_s << u"ready"_s;
        QTest::addRow("a refresh that moves a card%s", when)
            << u"refresh"_s << later << refreshed << u"t1"_s << u"review"_s;
    }
}

// Changes the board while its lanes are still being filled, and checks that nothing of the earlier
// contents is left behind in the models or among the cards.
void KanbanScreenTest::changesWhileLanesListTheirCards()
{
    QFETCH(QString, change);
    QFETCH(bool, aFrameLater);
    QFETCH(QStringList, lanes);
    QFETCH(QString, card);
    QFETCH(QString, lane);
    KanbanScreenFixture fixture;
    const auto makeChange = [&] {
        if (change == u"search") {
            fixture.screen()->setSearch(u"notes"_s);
        } else if (change == u"board") {
            fixture.store()->selectBoard(u"ops"_s);
        } else {
            // Only the server's data is changed here; the screen learns of it through the refresh
            // that follows.
            fixture.sim.sim->data().kanban.boards.first().tasks.first().fields.insert(u"status"_s, u"review"_s);
            fixture.screen()->refresh();
        }
    };
    // Makes the change happen once. Switching boards can reset the lanes again, and frameSwapped
    // comes with each frame, so without the flag the change would be repeated.
    bool changed = false;
    const auto changeNow = [&] {
        if (!changed) {
            changed = true;
            makeChange();
        }
    };
    // open() and not openLoaded(): the connection below has to be made before the first snapshot
    // fills the lanes, or that reset would be missed and the wait for `changed` would run out.
    QVERIFY(fixture.open());
    // The board's lanes come with its first snapshot; the change follows once that read is over.
    connect(
        fixture.screen()->lanes(), &QAbstractItemModel::modelReset, fixture.window.get(),
        [&] {
            // Both connections are queued. The change then runs from the event loop, not in the
            // middle of the reset, and frameSwapped, which may come from the render thread, is
            // handled on the window's thread.
            if (!aFrameLater)
                changeNow();
            else
                connect(fixture.window.get(), &QQuickWindow::frameSwapped, fixture.window.get(), changeNow,
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    QVERIFY(spinUntil([&] { return changed; }));
    // The result of the wait is dropped on purpose: if it runs out, the comparison below prints
    // both lists, which says more than a failed wait.
    spinUntil([&] { return fixture.lanes() == lanes; });
    QCOMPARE(fixture.lanes(), lanes);
    QVERIFY(spinUntil([&] { return fixture.laneOfCard(card) == lane; }));
    QVERIFY(
        spinUntil([&] { return isShown(u"kanban.lane."_s + lanes.constLast().section(u'=', 0, 0) + u".empty"_s); }));
}

void KanbanScreenTest::cardMenuOpensOnEveryFirstRightClick()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    // Wide enough for the running lane.
    fixture.window->resize(1800, 700);
    const QStringList statuses{
        u"triage"_s, u"todo"_s, u"scheduled"_s, u"ready"_s, u"running"_s, u"blocked"_s, u"review"_s, u"done"_s};
    // t1 comes first and again last, so its menu is opened once more after two cards with other
    // moves have had theirs. An entry left over from another card would show up here.
    const QList<std::pair<QString, QString>> cards{
        {u"t1"_s, u"triage"_s}, {u"t3"_s, u"running"_s}, {u"t2"_s, u"todo"_s}, {u"t1"_s, u"triage"_s}};
    for (const auto &[taskID, status] : cards) {
        const QString name = u"kanban.task."_s + taskID;
        QVERIFY(spinUntil([&] { return isShown(name); }));
        QVERIFY(fixture.nextFrame());
        QQuickItem *item = findItem(name);
        QTest::mouseClick(fixture.window.get(), Qt::RightButton, Qt::NoModifier,
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());

        QVERIFY2(
            spinUntil([] { return isShown(u"kanban.cardMenu.details"_s) && isShown(u"kanban.cardMenu.archive"_s); }),
            qPrintable(taskID));
        // The moves expected come from the screen's own moveTargets() for the card's status, so
        // the test checks that the menu agrees with the screen and holds no copy of the workflow.
        QStringList offered;
        for (const QVariant &target : fixture.screen()->moveTargets(status))
            offered.append(target.toMap().value(u"id"_s).toString());
        QVERIFY(!offered.isEmpty());
        for (const QString &target : statuses) {
            const QString move = u"kanban.cardMenu.move."_s + target;
            // Entries that are offered may still be on their way and are waited for. The others
            // are checked as they stand, with the menu already open.
            if (offered.contains(target))
                QVERIFY2(spinUntil([&] { return isShown(move); }), qPrintable(taskID + u' ' + move));
            else
                QVERIFY2(!isShown(move), qPrintable(taskID + u' ' + move));
        }
        // The menu must be gone before the next card is tried, or that right click would go to the
        // open menu and not be the first on its card.
        QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !isShown(u"kanban.cardMenu.details"_s); }));
    }
    QCOMPARE(fixture.writes(), 0);
}

void KanbanScreenTest::cardsLetGoWhileBuilt_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another board") << u"board"_s;
    QTest::newRow("a smaller window") << u"resize"_s;
    QTest::newRow("the window closed") << u"close"_s;
}

// Cards stand before their texts; a card let go of before its texts are there leaves no trace.
void KanbanScreenTest::cardsLetGoWhileBuilt()
{
    QFETCH(QString, change);
    // Declared before the fixture, so it listens before any QML is loaded and is destroyed after
    // the window.
    LoggedMessages messages;
    KanbanScreenFixture fixture;
    QVERIFY(fixture.open());
    // Looks only for the card's existence, without waiting for its texts: the gap between the two
    // is the moment this test needs.
    QVERIFY(spinUntil([] { return findItem(u"kanban.task.t1"_s) != nullptr; }));
    // A slow machine may build the texts in the same turn of the event loop as their card.
    if (findItem(u"kanban.task.t1.texts"_s))
        QSKIP("The card's texts came with it: nothing was let go of while built");

    if (change == u"board") {
        fixture.store()->selectBoard(u"ops"_s);
        QVERIFY(spinUntil([] { return isShown(u"kanban.task.o1.texts"_s); }));
    } else if (change == u"resize") {
        // The window shrinks until cards may fall out of view, and grows back after a frame.
        // Waiting for t1's texts at the end shows that the card is built properly after the
        // interruption.
        fixture.window->resize(400, 200);
        QVERIFY(fixture.nextFrame());
        fixture.window->resize(1000, 700);
        QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1.texts"_s); }));
    } else {
        // Destroys the window while the rest of the fixture, the store included, lives on.
        fixture.window.reset();
    }
    // Deletions that were put off until the event loop turns run here, so that what they log is in
    // the list before it is read.
    drainEvents();
    QCOMPARE(messages.take().filter(u"incubation"_s), QStringList());
}

void KanbanScreenTest::draggedCardLandsInItsNewLane()
{
    KanbanScreenFixture fixture;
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
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));

    // Triage may not go to "scheduled", nor onto its own lane.
    fixture.drag(u"t1"_s, u"scheduled"_s);
    fixture.drag(u"t1"_s, u"triage"_s);
    // Gives a sheet opened through a queued call the chance to appear, so that its absence below
    // is a real result.
    drainEvents();

    QVERIFY(!fixture.screen()->move());
    QVERIFY(!isShown(u"kanban.move.confirm"_s));
    QCOMPARE(fixture.laneOfCard(u"t1"_s), u"triage"_s);
    QCOMPARE(fixture.writes(), 0);

    // The card's menu offers only the workflow's moves, and the archive.
    QVERIFY(fixture.screen()->moveTargets(u"triage"_s).size() == 2);
    // Archiving goes through the same sheet as a move, with its own word on the button, and
    // cancelling it sends nothing either.
    fixture.screen()->requestMove(u"t1"_s, u"archived"_s);
    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    QCOMPARE(findItem(u"kanban.move.confirm"_s)->property("text").toString(), u"Archive"_s);
    fixture.clickItem(u"kanban.move.cancel"_s);
    QVERIFY(spinUntil([&] { return !fixture.screen()->move(); }));
    QCOMPARE(fixture.writes(), 0);
}

// The card under the pointer is destroyed in the middle of the drag. The drag must carry on
// without it and be judged by where the task is when it is let go, not by where it was when picked
// up.
void KanbanScreenTest::dragOutlivesItsCard()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s) && isShown(u"kanban.lane.triage"_s); }));
    QVERIFY(fixture.nextFrame());
    QQuickItem *card = findItem(u"kanban.task.t1"_s);
    QQuickItem *triage = findItem(u"kanban.lane.triage"_s);
    const QPoint from = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    // Near the bottom of the same lane, away from the card, so that the pointer stays over
    // "triage" throughout.
    const QPoint below = triage->mapToScene(QPointF(triage->width() / 2, triage->height() - 60)).toPoint();
    QTest::mousePress(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, from);
    // The way is covered in six steps because a drag starts only once the pointer has moved far
    // enough with the button down. With 300 pixels to go, each step is 50, and the sixth ends
    // exactly on `below`.
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(fixture.window.get(), from + (below - from) * step / 6);
    QVERIFY(isShown(u"kanban.dragProxy"_s));

    // Someone else moves the task to "todo" meanwhile: its card there is another one.
    fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s)->fields.insert(u"status"_s, u"todo"_s);
    fixture.screen()->refresh();
    QVERIFY(spinUntil([&] { return fixture.laneOfCard(u"t1"_s) == u"todo"; }));
    // Back over the lane it left, which a "todo" task may move to, and let go.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(fixture.window.get(), below + QPoint(0, -10 * step));
    // Released where the last of the four moves ended, 40 pixels above `below`, so the release
    // adds no movement of its own.
    QTest::mouseRelease(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, below + QPoint(0, -40));

    QVERIFY(spinUntil([] { return isShown(u"kanban.move.confirm"_s); }));
    // `status` is the lane dropped on and `task.status` the one the task is in now. A drag that
    // still held the old task would see "triage" dropped on "triage" and be refused.
    QCOMPARE(fixture.screen()->move()->status, u"triage"_s);
    QCOMPARE(fixture.screen()->move()->task.status, u"todo"_s);
    QVERIFY(!isShown(u"kanban.dragProxy"_s));
    // The lane must not go on believing that something is held over it once the drag has ended.
    QVERIFY(!findItem(u"kanban.lane.triage.drops"_s)->property("containsDrag").toBool());
    QCOMPARE(fixture.writes(), 0);
}

void KanbanScreenTest::longServerTextsStayInTheirCards_data()
{
    QTest::addColumn<QString>("text");
    // What the lane's one-line heading and the board menu's button show of the text as a label
    // and a board name.
    QTest::addColumn<QString>("heading");
    QStringList lines;
    for (int line = 1; line <= 30; ++line)
        lines.append(u"Line %1"_s.arg(line));
    QTest::newRow("30 lines") << lines.join(u'\n') << lines.join(u' ');
    // A word without a place to break cannot be wrapped between words, so it tests the width as
    // the 30 lines test the height.
    QTest::newRow("a 5,000-character word") << QString(5000, u'W') << QString(5000, u'W');
}

void KanbanScreenTest::longServerTextsStayInTheirCards()
{
    QFETCH(QString, text);
    QFETCH(QString, heading);
    KanbanScreenFixture fixture;
    SimKanbanTask *task = fixture.sim.sim->data().kanban.board(u"launch"_s)->task(u"t1"_s);
    for (const QString &key : {u"title"_s, u"body"_s, u"last_failure_error"_s, u"assignee"_s})
        task->fields.insert(key, text);
    fixture.sim.sim->data().kanban.board(u"launch"_s)->entry.insert(u"name"_s, text);
    // The columns, the first column and the workflow object are copies, so the new label is put
    // back from the inside out: the column into the array, the array into the object, the object
    // into the simulated server. Leaving out a step would leave the label unchanged there.
    JSONValue &workflow = fixture.sim.sim->data().kanban.workflow;
    JSONArray columns = workflow[u"columns"].array();
    JSONObject triage = columns.first().object();
    triage.insert(u"label"_s, text);
    columns[0] = triage;
    JSONObject changed = workflow.object();
    changed.insert(u"columns"_s, columns);
    workflow = changed;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1.texts"_s) && isShown(u"kanban.lane.triage.label"_s); }));
    QVERIFY(fixture.nextFrame());

    // The card's texts come in the window's idle time, and settle within their card.
    spinUntil([] { return drawnOutside(findItem(u"kanban.task.t1"_s)).isEmpty(); });
    // The wait before this ignores its result, so that a failure here names the items that stick
    // out and not merely that time ran out.
    QCOMPARE(drawnOutside(findItem(u"kanban.task.t1"_s)), QStringList());
    QCOMPARE(drawnOutside(findItem(u"kanban.lane.triage"_s)), QStringList());
    // The lane's label shows on one line, elided, in what its count leaves of the heading.
    const QQuickItem *label = findItem(u"kanban.lane.triage.label"_s);
    const QQuickItem *count = findItem(u"kanban.lane.triage.count"_s);
    QCOMPARE(label->property("plainText").toString(), heading);
    QVERIFY(label->property("truncated").toBool());
    QCOMPARE(label->property("lineCount").toInt(), 1);
    QVERIFY(label->width() > 0);
    const QQuickItem *row = count->parentItem();
    // The count must end at the right edge of its row, give or take the spacing and a pixel. In a
    // row 280 wide with a spacing of 8, a count at 250 that is 22 wide leaves 8 and passes; one
    // that is 20 wide leaves 10 and fails.
    QVERIFY(row->width() - (count->x() + count->width()) <= row->property("spacing").toReal() + 1);
    // The board's name likewise on its menu's button.
    const QQuickItem *boardName = findItem(u"kanban.boards.title"_s);
    QCOMPARE(boardName->property("plainText").toString(), heading);
    QCOMPARE(boardName->property("lineCount").toInt(), 1);
    // The card keeps the width its lane gives it (the other card is built in idle time too).
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t2"_s); }));
    // A long text could stretch its card through its natural width, so t1 is measured against t2,
    // whose texts were left alone.
    QCOMPARE(findItem(u"kanban.task.t1"_s)->width(), findItem(u"kanban.task.t2"_s)->width());
}

void KanbanScreenTest::boardShowsAndScrollsToHiddenLanes()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil([] { return isShown(u"kanban.task.t1"_s); }));
    QVERIFY(fixture.nextFrame());
    QQuickItem *board = findItem(u"kanban.board"_s);
    QQuickItem *scrollBar = findItem(u"kanban.board.scrollBar"_s);
    // Eight lanes do not fit: the scroll bar says so.
    QVERIFY(board->property("contentWidth").toReal() > board->width());
    QVERIFY(isShown(scrollBar));
    // A scroll bar can be visible while its handle has faded out, so the handle's opacity is
    // checked as well.
    QVERIFY(scrollBar->property("contentItem").value<QQuickItem *>()->opacity() > 0);
    QCOMPARE(board->property("contentX").toReal(), 0.0);

    // A card held near the right edge scrolls the board to the lanes beyond it.
    QQuickItem *card = findItem(u"kanban.task.t1"_s);
    const QPoint from = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    const QPoint edge = board->mapToScene(QPointF(board->width() - 8, board->height() / 2)).toPoint();
    QTest::mousePress(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(fixture.window.get(), from + (edge - from) * step / 8);
    // No more mouse moves are sent here: the board has to keep scrolling while the pointer merely
    // rests near the edge.
    QVERIFY(spinUntil([&] { return board->property("contentX").toReal() > 300; }));
    // Away from the edge it stops.
    const QPoint middle = board->mapToScene(QPointF(board->width() / 2, board->height() / 2)).toPoint();
    QTest::mouseMove(fixture.window.get(), middle);
    QVERIFY(fixture.nextFrame());
    // Read after one frame, which lets a scroll step already under way finish. The two frames
    // after it must then leave the position exactly where it is.
    const qreal stopped = board->property("contentX").toReal();
    QVERIFY(fixture.nextFrame());
    QVERIFY(fixture.nextFrame());
    QCOMPARE(board->property("contentX").toReal(), stopped);
    QTest::mouseRelease(fixture.window.get(), Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(!isShown(u"kanban.dragProxy"_s));
}

// Counts reads of the board while the test moves the clock by hand, so that a poll comes when the
// test says so and its absence can be checked without real waiting.
void KanbanScreenTest::pollsWhileShownAndActive()
{
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QCOMPARE(fixture.boardReads(), 1);
    // The clock is moved only once something is asleep on it. Advancing before the poll has gone
    // to sleep would wake nothing, and the read would not come.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }));

    fixture.clock->advance(5s);
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 2; }));
    // The refresh has to be over before the window is hidden, so that no read is still in progress
    // when the count is held to 2.
    QVERIFY(spinUntil([&] { return !fixture.store()->isRefreshing(); }));

    fixture.window->hide();
    QVERIFY(spinUntil([&] { return !fixture.screen()->sceneActive(); }));
    // Three times as long as the advance that brought a read above, so a poll still running would
    // show in the count.
    fixture.clock->advance(15s);
    drainEvents();
    QCOMPARE(fixture.boardReads(), 2);

    // Shown again: polling starts over with a refresh at once.
    fixture.window->show();
    // Being shown is not enough, as polling also asks for an active window. The third read then
    // comes without the clock being moved.
    fixture.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    QVERIFY(spinUntil([&] { return fixture.boardReads() == 3; }));
    // The list of boards was read once, on opening; the polls and the return to the window read
    // only the board.
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/plugins/kanban/boards"), 1);
}

void KanbanScreenTest::pollRedrawsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("events");
    // The cards that stay the same items.
    QTest::addColumn<QStringList>("kept");

    // The events are written in sorted order, as ViewSignals::events() gives them. An unchanged
    // board must produce none at all, not even a "changed" for a row with equal contents.
    QTest::newRow("nothing") << u"nothing"_s << QStringList() << QStringList{u"t1"_s, u"t2"_s, u"t3"_s};
    QTest::newRow("a title") << u"title"_s << QStringList{u"todo changed t2"_s}
                             << QStringList{u"t1"_s, u"t2"_s, u"t3"_s};
    // Both lanes report a change of their own besides the row that leaves and the row that
    // arrives. t3 is missing from the cards kept, because its card in "review" is another item.
    QTest::newRow("a task to another lane") << u"status"_s
                                            << QStringList{u"lanes changed review"_s, u"lanes changed running"_s,
                                                   u"review inserted t3"_s, u"running removed t3"_s}
                                            << QStringList{u"t1"_s, u"t2"_s};
    QTest::newRow("a new task") << u"new task"_s << QStringList{u"lanes changed todo"_s, u"todo inserted t4"_s}
                                << QStringList{u"t1"_s, u"t2"_s, u"t3"_s};
}

void KanbanScreenTest::pollRedrawsOnlyWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(QStringList, events);
    QFETCH(QStringList, kept);
    KanbanScreenFixture fixture;
    QVERIFY(fixture.openLoaded());
    QVERIFY(spinUntil(
        [] { return isShown(u"kanban.task.t1"_s) && isShown(u"kanban.task.t2"_s) && isShown(u"kanban.task.t3"_s); }));
    // A QPointer turns null when its item is destroyed, so a card that was rebuilt cannot pass for
    // the old one, even at the same address.
    QHash<QString, QPointer<QQuickItem>> cards;
    for (const QString &id : {u"t1"_s, u"t2"_s, u"t3"_s})
        cards.insert(id, findItem(u"kanban.task."_s + id));
    // The tasks are reached by position: index 1 is t2 and index 2 is t3. The edits touch the
    // server's data only, so the screen shows the old board until the poll.
    QList<SimKanbanTask> &tasks = fixture.sim.sim->data().kanban.boards.first().tasks;
    if (change == u"title")
        tasks[1].fields.insert(u"title"_s, u"Write the notes"_s);
    else if (change == u"status")
        tasks[2].fields.insert(u"status"_s, u"review"_s);
    else if (change == u"new task")
        tasks.append(SimKanbanTask{
            JSONObject{{u"id"_s, u"t4"_s}, {u"title"_s, u"Tidy up"_s}, {u"status"_s, u"todo"_s}}, {}, {}, {}});
    // Created after the board has loaded and before the clock moves, so it records what the poll
    // does and nothing of the first filling.
    ViewSignals views(*fixture.screen());
    const int reads = fixture.boardReads();

    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }));
    fixture.clock->advance(KanbanWorkspace::pollInterval);
    // Waits for the read and for the store to be done with it; the frame after that gives the
    // views time to add, drop or update cards before they are compared.
    QVERIFY(spinUntil([&] { return fixture.boardReads() > reads && !fixture.store()->isRefreshing(); }));
    QVERIFY(fixture.nextFrame());

    QCOMPARE(views.events(), events);
    for (const QString &id : kept)
        QVERIFY2(cards.value(id) && cards.value(id) == findItem(u"kanban.task."_s + id), qPrintable(id));
    // The card is the same item as before and carries the new title, so it was updated in place.
    if (change == u"title")
        QCOMPARE(cards.value(u"t2"_s)->property("title").toString(), u"Write the notes"_s);
    else if (change == u"status")
        QVERIFY(spinUntil([&] { return fixture.laneOfCard(u"t3"_s) == u"review"; }));
    QCOMPARE(fixture.writes(), 0);
}

// The test class is declared in this source file, so the moc output for it has to be included
// here, after the class.
QTEST_MAIN(KanbanScreenTest)
#include "tst_kanbanscreen.moc"
