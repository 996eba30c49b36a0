// The workspace window's panes against voderi-sim, driven by objectName: the chat list (every
// bot's chats, search, paging kept across the timer's reloads, the row actions, the archived
// chats, failures dismissed once), the selected chat beside it, the jobs table with its filters
// and inspector, and the toolbar's Refresh. Timers run on the test clock; any QML warning fails.
#include "AppFixture.h"
#include "QuickTestSupport.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "shell/ConversationRowListModel.h"
#include "shell/JobRowListModel.h"
#include "support/DateTexts.h"
#include "support/IsolatedText.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// A window with one pane of the workspace for the fixture's server: "chats" (the list and the
// selected chat), "strip" (the chats under the Tasks tab's strip of running chats), "jobs" or
// "bots" (the toolbar actions).
const char *const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    required property string pane
    width: 1000
    height: 720
    visible: true

    Component {
        id: chats
        SplitView {
            ConversationListPane {
                SplitView.preferredWidth: 340
                model: window.appModel
                server: window.appModel.currentServer
            }
            SelectedConversationPane {
                SplitView.fillWidth: true
                model: window.appModel
                server: window.appModel.currentServer
            }
        }
    }
    Component {
        id: strip
        Column {
            RunningChatStrip {
                id: running
                width: parent.width
                model: window.appModel
                server: window.appModel.currentServer
            }
            Loader {
                width: parent.width
                height: parent.height - running.height
                sourceComponent: chats
            }
        }
    }
    Component {
        id: jobs
        JobsTablePane { server: window.appModel.currentServer }
    }
    Component {
        id: bots
        WorkspaceToolbarActions { model: window.appModel; server: window.appModel.currentServer }
    }
    Loader {
        anchors.fill: parent
        sourceComponent: window.pane === "chats" ? chats : window.pane === "strip" ? strip
            : window.pane === "jobs" ? jobs : bots
    }
}
)";

// The application model on a saved simulator connection (bots coder and writer) with the bots
// read, and a window showing one pane.
struct PaneFixture : AppFixture
{
    // Null until open() has loaded the server; the destructor relies on that when a test ends
    // early.
    ServerWorkspace *server = nullptr;
    // Declared before the window, so that the engine outlives the QML objects it created.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    // The connection is saved before open() calls start(), so the model finds it when it starts.
    PaneFixture()
    {
        QuickTestSupport::prepareEngine(engine);
        addSavedConnection(u"Lab"_s, SimFixture::tokenCredentials());
    }

    // Takes things down in order of use: first the window, whose bindings read the model and the
    // server, then the server's connections, then the model. The events are drained between the
    // steps so that work still queued runs while the objects it refers to exist.
    ~PaneFixture()
    {
        window.reset();
        // The server's gateways end with their readers before the model goes.
        if (server)
            server->close();
        drainEvents();
        model.reset();
        drainEvents();
    }

    // Starts the model, waits for the server and shows the named pane. Simulator data that the
    // first load should see, such as chats, jobs or scenarios, has to be set before this call.
    void open(const QString &pane)
    {
        start();
        server = loadedServer();
        QVERIFY(server);
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/tests/host.qml"_s));
        // The host declares appModel and pane as required, so they must be given at creation. If
        // creation fails, or the root is not a window, the pointer is null and the next check
        // reports the component's errors.
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{u"appModel"_s, QVariant::fromValue(model.get())}, {u"pane"_s, pane}})));
        QVERIFY2(window, qPrintable(component.errorString()));
        // Key presses need the active window, and the chat list's timer runs while its window is
        // active, so the tests start from that state.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Chats "<prefix>0" … of the bot, "<prefix>0" the oldest, each with one reply.
    void addChats(const QString &profile, const QString &prefix, int count, double from = 5000)
    {
        for (int i = 0; i < count; ++i) {
            SimSession session;
            session.id = prefix + QString::number(i);
            session.profile = profile;
            session.title = u"Chat %1 of %2"_s.arg(i).arg(profile);
            // A higher index is a newer chat: two chats from 2050 are dated 2050 and 2051, and the
            // second is listed above the first.
            session.lastActive = from + i;
            session.messages = {JSONObject{{u"id"_s, u"m-"_s + session.id}, {u"role"_s, u"assistant"_s},
                {u"content"_s, u"Reply in "_s + session.id}}};
            sim.sim->data().sessions.append(session);
        }
    }

    // Counts the list reads of all bots together. With the two bots here, one full reload adds
    // two, which is where the sums in the tests come from.
    int listRequests() const { return sim.sim->requestCount("GET", "/api/sessions"); }
    QObject *chatList() const { return findObject(u"chats.list"_s); }
    int rowCount() const { return chatList()->property("rows").value<ConversationRowListModel *>()->rowCount(); }
    // Gives the rows in list order as "bot/chat", for example "coder/s2", so one comparison covers
    // both the order and the owner of the chats.
    QStringList rowIDs() const
    {
        QStringList ids;
        for (const ConversationRow &row : chatList()->property("rows").value<ConversationRowListModel *>()->values())
            ids.append(row.chat.profileID + u'/' + row.chat.session.id);
        return ids;
    }
    // The click is sent to the window at the item's centre in scene coordinates, so it takes the
    // same way as a real one and hits whatever lies on top there.
    void rightClick(const QString &objectName)
    {
        QQuickItem *item = findItem(objectName);
        QVERIFY2(item, qPrintable(objectName));
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
    }
    // Opens a row's swipe actions on one side ("Left" or "Right").
    void swipeOpen(const QString &objectName, const QString &side)
    {
        QQuickItem *row = findItem(objectName);
        QVERIFY2(row, qPrintable(objectName));
        // Opens the row through its own QML context without a drag; for "Right" the expression
        // reads swipe.open(SwipeDelegate.Right). The opening is animated, so a caller has to wait
        // before clicking an action.
        QQmlExpression open(qmlContext(row), row, u"swipe.open(SwipeDelegate."_s + side + u')');
        open.evaluate();
        QVERIFY(!open.hasError());
    }
    void typeReplacing(const QString &objectName, const QString &text)
    {
        QQuickItem *field = findItem(objectName);
        QVERIFY2(field, qPrintable(objectName));
        field->forceActiveFocus();
        // Selects the whole text, so the first character typed replaces it. An empty text types no
        // character, which is why the selection is then removed with Delete.
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(window.get(), Qt::Key_Delete);
        // Characters go out as Latin-1 key clicks, so texts for this helper have to stay within
        // that range.
        for (const QChar character : text)
            QTest::keyClick(window.get(), character.toLatin1());
    }
};

// Builds a row without a server. The title falls back to the chat's id, so rows with different ids
// also differ in what they show.
ConversationRow row(const QString &profileID, const QString &sessionID, const QString &title = {})
{
    VoderiSession session;
    session.id = sessionID;
    session.title = title.isEmpty() ? sessionID : title;
    return ConversationRow{OwnedChat{profileID, session}, profileID};
}

// Turns "a b b c" into four rows of one bot, the repeated id kept. Skipping empty parts makes an
// empty string an empty list instead of one row with an empty id.
QList<ConversationRow> rows(const QString &ids)
{
    QList<ConversationRow> result;
    for (const QString &id : ids.split(u' ', Qt::SkipEmptyParts))
        result.append(row(u"b"_s, id));
    return result;
}

} // namespace

class WorkspacePanesTest : public QObject
{
    Q_OBJECT

public:
    // The chat column shows the chat screen, and with it the transcript's web view.
    static void initMain() { QtWebEngineQuick::initialize(); }

private Q_SLOTS:
    // Has to come before the first QML that imports Qt Quick Controls is loaded.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        // The result is dropped: what was gathered before this test must not count against it in
        // cleanup().
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    // Runs after the test function has returned and its fixture is gone, so warnings from the
    // teardown count as well. Draining first lets late events raise theirs in the test they belong
    // to.
    void cleanup()
    {
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    // A reset makes a view lose its scroll position, so small changes must come as row changes. A
    // reset is expected where little stays: of "a b c d e" just e survives in "v w x e", and an
    // empty list has no place to keep.
    void rowUpdatesKeepTheListsPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("resets");
        QTest::newRow("new chat on top") << u"a b c d e"_s << u"n a b c d e"_s << false;
        QTest::newRow("chat moved to the top") << u"a b c d e"_s << u"d a b c e"_s << false;
        QTest::newRow("chat gone") << u"a b c d e"_s << u"a b d e"_s << false;
        // A chat can be listed twice for a moment, for instance when it moves between two pages as
        // they are read; the update must cope with equal ids.
        QTest::newRow("one listed twice, then once") << u"a b b c"_s << u"a b c"_s << false;
        QTest::newRow("mostly replaced") << u"a b c d e"_s << u"v w x e"_s << true;
        QTest::newRow("from empty") << QString() << u"a b"_s << true;
    }

    void rowUpdatesKeepTheListsPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, resets);
        ConversationRowListModel model;
        // Attached before the first update, so it checks that the signals of both updates fit the
        // rows the model then holds.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.update(rows(before));
        // Created after the first fill, whose own reset would otherwise be counted.
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        QList<ConversationRow> wanted = rows(after);
        // A row that keeps its id must still take over new content. In "chat gone" the row a stays
        // in place, and a model that compared ids alone would keep its old title.
        wanted.first().chat.session.title = u"renamed"_s;
        model.update(wanted);
        QCOMPARE(model.values(), wanted);
        QCOMPARE(resetSpy.size(), resets ? 1 : 0);
    }

    void everyBotsChatsNewestFirstAndSearched()
    {
        PaneFixture fixture;
        // The times are picked to fall between the two seeded chats, so a list that put one bot's
        // chats after the other's would come out in the wrong order.
        fixture.addChats(u"writer"_s, u"w"_s, 2, 2050);
        fixture.open(u"chats"_s);
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 4; }));
        // coder's s1 (1100) and s2 (2100) from the simulator's seed, writer's w0 (2050), w1 (2051).
        QCOMPARE(fixture.rowIDs(), (QStringList{u"coder/s2"_s, u"writer/w1"_s, u"writer/w0"_s, u"coder/s1"_s}));
        // The model has its rows before the view has built the items for them, so the item is
        // waited for separately.
        QVERIFY(spinUntil([] { return isShown(u"chat.row.writer.w1"_s); }));
        QCOMPARE(findObject(u"chat.row.writer.w1"_s)->property("profileName").toString(), u"writer"_s);
        QVERIFY(!isShown(u"chats.loadMore"_s));

        // The search text narrows the rows, by title, preview or bot name.
        fixture.typeReplacing(u"chats.search"_s, u"reply in w"_s);
        // Matches the replies "Reply in w0" and "Reply in w1" whatever the case; the titles do not
        // contain this text.
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 2; }));
        fixture.typeReplacing(u"chats.search"_s, u"Coder"_s);
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 2; }));
        // This search and the one before it both leave two rows, so the count cannot tell them
        // apart; the ids can.
        QCOMPARE(fixture.rowIDs(), (QStringList{u"coder/s2"_s, u"coder/s1"_s}));
        fixture.typeReplacing(u"chats.search"_s, u"nothing like it"_s);
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 0; }));
        QVERIFY(isShown(u"chats.empty"_s));
    }

    // A bot's own chat made now is the newest of all: listed first and dated today.
    void aNewBotChatIsListedFirstAndDatedToday()
    {
        PaneFixture fixture;
        fixture.open(u"chats"_s);
        // Waits for the two seeded chats first, so that the new chat is added to a list already
        // loaded.
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 2; }));
        AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
        const std::optional<VoderiSession> botChat = runTask(coder->loadBotChat());
        QVERIFY(botChat);
        // value(0) gives an empty string while there are no rows, so the condition can be polled
        // at any moment.
        QVERIFY(spinUntil([&] { return fixture.rowIDs().value(0) == u"coder/"_s + botChat->id; }));
        const QString row = u"chat.row.coder."_s + botChat->id;
        QVERIFY(spinUntil([&] { return isShown(row); }));
        QCOMPARE(
            findObject(row)->property("dateText").toString(), DateTexts::monthDay(QDateTime::currentDateTimeUtc()));
    }

    // The bot coder has 122 chats here, 120 added and two seeded, and a page holds 50. One further
    // page makes 100 rows, and a timer reload must not cut them back to the first 50.
    void loadedPagesStayAcrossTheTimersReloads()
    {
        PaneFixture fixture;
        fixture.addChats(u"coder"_s, u"bulk-"_s, 120);
        fixture.open(u"chats"_s);
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 50; }));
        QVERIFY(spinUntil([] { return isShown(u"chats.loadMore"_s); }));
        // While a search text is entered there is nothing to load.
        fixture.typeReplacing(u"chats.search"_s, u"bulk"_s);
        QVERIFY(spinUntil([] { return !isShown(u"chats.loadMore"_s); }));
        fixture.typeReplacing(u"chats.search"_s, QString());
        QVERIFY(spinUntil([] { return isShown(u"chats.loadMore"_s); }));

        // One pending sleep means that the timer has finished its round and waits on the test
        // clock. Taking the count earlier could miss requests still to come, and advancing the
        // clock earlier would wake nothing.
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
        const int before = fixture.listRequests();
        // Calls the list's function directly, so the test does not depend on the button being
        // scrolled into view.
        QMetaObject::invokeMethod(fixture.chatList(), "loadMore");
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 100; }));
        // Only the bot with more chats was asked.
        QCOMPARE(fixture.listRequests(), before + 1);
        // The rows arrive before the load has ended; the clock moves on after that, so the timer's
        // reload does not meet a load still running.
        QVERIFY(spinUntil([&] { return !fixture.chatList()->property("isLoading").toBool(); }));

        fixture.clock->advance(5s);
        // One request for the further page and two for the timer's round, one per bot, make three.
        // So the 100 loaded rows are read again without a request for each page.
        QVERIFY(spinUntil([&] { return fixture.listRequests() == before + 3; }));
        drainEvents();
        QCOMPARE(fixture.rowCount(), 100);
        // The next page has to start after the rows on show; an offset back at 50 would fetch rows
        // 51 to 100 a second time.
        QCOMPARE(fixture.server->workspace(u"coder"_s)->nextOffset(), 100);
    }

    void theTimerRunsWhileTheWindowIsActive()
    {
        PaneFixture fixture;
        fixture.open(u"chats"_s);
        // At once: every bot's first page.
        QVERIFY(spinUntil([&] { return fixture.listRequests() >= 2; }));
        // The sleep is waited for before counting, so the first round is complete and the
        // following sums start from a settled number.
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
        const int first = fixture.listRequests();
        fixture.clock->advance(5s);
        QVERIFY(spinUntil([&] { return fixture.listRequests() == first + 2; }));
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));

        // The window hidden: no reloads.
        fixture.window->hide();
        // Hiding reaches the list through events, so the clock is moved after the list has noticed
        // it.
        QVERIFY(spinUntil([&] { return !fixture.chatList()->property("sceneActive").toBool(); }));
        // Fifteen seconds would be three rounds, or six requests, if the timer still ran; the
        // unchanged count shows that it has stopped.
        fixture.clock->advance(15s);
        drainEvents();
        QCOMPARE(fixture.listRequests(), first + 2);

        // Shown and active again: a reload at once.
        fixture.window->show();
        fixture.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
        // The clock has not moved since the window came back, so these two requests come from the
        // activation and not from the timer.
        QVERIFY(spinUntil([&] { return fixture.listRequests() == first + 4; }));
    }

    void rowActionsRenameArchiveAndDelete()
    {
        PaneFixture fixture;
        fixture.open(u"chats"_s);
        QVERIFY(spinUntil([] { return isShown(u"chat.row.coder.s2"_s); }));

        // Rename from the context menu: the current title to start with, blank refused, trimmed.
        fixture.rightClick(u"chat.row.coder.s2"_s);
        QVERIFY(spinUntil([] { return isShown(u"chatMenu.rename"_s); }));
        click(findItem(u"chatMenu.rename"_s));
        QVERIFY(spinUntil([] { return isShown(u"chatActions.title"_s); }));
        QCOMPARE(findObject(u"chatActions.title"_s)->property("text").toString(), u"Second"_s);
        fixture.typeReplacing(u"chatActions.title"_s, u"   "_s);
        // Three spaces are not a title, so saving is refused in the dialog and no request is
        // needed to find out.
        QVERIFY(!findObject(u"chatActions.save"_s)->property("enabled").toBool());
        fixture.typeReplacing(u"chatActions.title"_s, u"  Renamed  "_s);
        click(findItem(u"chatActions.save"_s));
        // Looks in the simulator's own data: the title must arrive there without the spaces typed
        // around it, not just look right in the list.
        QVERIFY(spinUntil([&] { return fixture.sim.sim->data().session(u"s2"_s)->title == u"Renamed"_s; }));
        QVERIFY(spinUntil([&] { return !isShown(u"chatActions.title"_s); }));

        // Archive from the trailing swipe.
        fixture.swipeOpen(u"chat.row.coder.s2"_s, u"Right"_s);
        // The action is clicked once the row has been moved fully aside; during the animation the
        // click could land on the moving row.
        QVERIFY(spinUntil([] {
            return findObject(u"chat.row.coder.s2"_s)
                ->property("swipe")
                .value<QObject *>()
                ->property("complete")
                .toBool();
        }));
        QVERIFY(spinUntil([] { return isShown(u"chat.swipe.archive.coder.s2"_s); }));
        click(findItem(u"chat.swipe.archive.coder.s2"_s));
        QVERIFY(spinUntil([&] { return fixture.sim.sim->data().session(u"s2"_s)->archived; }));
        // The server's state and the list are waited for one after the other, since the list
        // follows after the request has been answered.
        QVERIFY(spinUntil([&] { return fixture.rowIDs() == QStringList{u"coder/s1"_s}; }));

        // Delete with the keyboard on the chat shown beside the list, after confirming.
        click(findItem(u"chat.row.coder.s1"_s));
        // The click selects the chat and opens it beside the list; the Delete key then acts on
        // that selection, so the chat has to be up before the key is sent.
        QVERIFY(spinUntil([] { return isShown(u"chat.title"_s); }));
        QTest::keyClick(fixture.window.get(), Qt::Key_Delete);
        QVERIFY(spinUntil([] { return isShown(u"chatActions.confirmDelete"_s); }));
        // The title is wrapped by isolatedText() in the expected text too, because the marks
        // around it are part of the message even though they cannot be seen.
        QCOMPARE(findObject(u"chatActions.deleteMessage"_s)->property("text").toString(),
            u"\u201c"_s + isolatedText(u"First") + u"\u201d will be removed from Voderi."_s);
        click(findItem(u"chatActions.confirmDelete"_s));
        QVERIFY(spinUntil([&] { return !fixture.sim.sim->data().session(u"s1"_s); }));
        // One chat is archived and the other deleted, so the list is empty while the server still
        // has a chat; the sheet opened next shows it.
        QVERIFY(spinUntil([&] { return fixture.rowCount() == 0; }));

        // The archived chats open in their sheet, which lists the archived one; Done closes it.
        click(findItem(u"chats.archived"_s));
        QVERIFY(spinUntil([] { return isShown(u"archive.row.coder.s2"_s); }));
        click(findItem(u"chats.archivedDone"_s));
        QVERIFY(spinUntil([] { return !isShown(u"archive.row.coder.s2"_s); }));
    }

    void aDismissedFailureComesBackOnlyAfterASuccess()
    {
        PaneFixture fixture;
        fixture.open(u"chats"_s);
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
        // Both bots' reads fail, so more than one alert may follow. The loop clicks them away
        // until none has shown for a whole second.
        const auto dismissAll = [] {
            while (spinUntil([] { return isShown(u"chats.errorAlert.ok"_s); }, 1s))
                click(findItem(u"chats.errorAlert.ok"_s));
        };

        fixture.sim.sim->injectFault(SimFault::withStatus(500), 1000, u"api/sessions"_s, "GET");
        fixture.clock->advance(5s);
        QVERIFY(spinUntil([] { return isShown(u"chats.errorAlert.ok"_s); }));
        dismissAll();
        // The dismissed round must be over before the count is taken, or its late requests would
        // be mistaken for the next round's.
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));

        // The same failure again: not shown, and not left in the bots' workspaces.
        const int before = fixture.listRequests();
        fixture.clock->advance(5s);
        QVERIFY(spinUntil([&] { return fixture.listRequests() == before + 2; }));
        // The requests are counted before their failures have been handled; draining gives a
        // wrongly repeated alert the chance to appear before its absence is checked.
        drainEvents();
        QVERIFY(!isShown(u"chats.errorAlert.ok"_s));
        QVERIFY(!fixture.server->workspace(u"coder"_s)->error());

        // A reload that works, then the failure: news again.
        fixture.sim.sim->clearFaults();
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
        fixture.clock->advance(5s);
        // Two failed and two successful reads after the count was taken make four.
        QVERIFY(spinUntil([&] { return fixture.listRequests() == before + 4; }));
        // Waiting for the sleep lets the good round end first. A fault set earlier could still hit
        // it, and there would be no success between the two failures.
        QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
        fixture.sim.sim->injectFault(SimFault::withStatus(500), 1000, u"api/sessions"_s, "GET");
        fixture.clock->advance(5s);
        QVERIFY(spinUntil([] { return isShown(u"chats.errorAlert.ok"_s); }));
        dismissAll();
    }

    void theSelectedChatShowsBesideTheList()
    {
        PaneFixture fixture;
        fixture.open(u"chats"_s);
        // Nothing is selected at the start, so the right side shows its placeholder instead of a
        // chat.
        QVERIFY(isShown(u"selectedChat.placeholder"_s));
        QVERIFY(spinUntil([] { return isShown(u"chat.row.coder.s1"_s); }));
        click(findItem(u"chat.row.coder.s1"_s));
        QVERIFY(spinUntil([] { return isShown(u"chat.title"_s); }));
        QCOMPARE(findObject(u"chat.title"_s)->property("plainText").toString(), u"First"_s);
        QVERIFY(findObject(u"chat.row.coder.s1"_s)->property("selected").toBool());
        // The identity names the chat that the screen was built for and ends in bot and chat, here
        // "-coder-s1". Comparing it later tells a new screen from an old one with new contents.
        const QString firstIdentity = findObject(u"selectedChat.state"_s)->property("identity").toString();
        QVERIFY(firstIdentity.endsWith(u"-coder-s1"_s));

        // New messages of the open chat become its row's preview at once.
        Conversation *conversation = fixture.server->workspace(u"coder"_s)->selectedConversation();
        QVERIFY(conversation);
        ChatMessage reply;
        reply.id = u"r1"_s;
        reply.role = u"assistant"_s;
        reply.content = u"A fresh answer"_s;
        // Set directly on the conversation. The server has no such message and the clock stands
        // still, so the new preview can come from the conversation alone and not from a reload.
        conversation->setMessages({reply});
        QVERIFY(spinUntil([] {
            return findObject(u"chat.row.coder.s1"_s)->property("previewText").toString() == u"A fresh answer"_s;
        }));

        // Another chat: another chat screen.
        click(findItem(u"chat.row.coder.s2"_s));
        QVERIFY(spinUntil([] { return findObject(u"chat.title"_s)->property("plainText").toString() == u"Second"_s; }));
        QVERIFY(findObject(u"selectedChat.state"_s)->property("identity").toString() != firstIdentity);
    }

    // The bot's own chat, hidden from the server's chat list, opened from the strip after a new
    // chat of the same bot: shown under its own title, and selected in the list.
    void aChatOpenedFromTheStripIsShownAndSelected()
    {
        PaneFixture fixture;
        // The reply is held back for 3,600,000 ms, an hour, so the chat is still running whenever
        // the test looks at the strip.
        fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(
            R"({"steps":[{"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
        fixture.open(u"strip"_s);
        QVERIFY(spinUntil([] { return isShown(u"chat.row.coder.s1"_s); }));
        AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
        const std::optional<VoderiSession> botChat = runTask(coder->loadBotChat());
        QVERIFY(botChat);
        Conversation *running = coder->existingConversation(botChat->id);
        running->startObservingSession();
        // The draft is sent after the session is live and its messages are read, so the load
        // cannot run into the send.
        QVERIFY(spinUntil([&] { return running->hasSessionActivity() && !running->isLoading(); }));
        running->setDraft(u"Go"_s);
        running->submit();
        fixture.model->selectProfile(u"coder"_s);
        fixture.model->startNewChat();
        // Starting the new chat must move the selection away from the bot's own chat; otherwise
        // the later click on the strip would have nothing to change.
        QVERIFY(spinUntil([&] { return coder->selectedSessionID() && coder->selectedSessionID() != botChat->id; }));
        QVERIFY(spinUntil([] { return findObject(u"selectedChat.state"_s)->property("title") == u"New chat"_s; }));
        // The list's timer reads the server's list again, which leaves hidden chats out.
        const int before = fixture.listRequests();
        fixture.clock->advance(5s);
        // Waits for the end of the load as well as for the request, so the server's list, without
        // the hidden chat, has been taken over before the strip is used.
        QVERIFY(spinUntil([&] { return fixture.listRequests() > before && !coder->isLoading(); }));

        const QString chip = u"kanban.liveChat.coder."_s + botChat->id;
        QVERIFY(spinUntil([&] { return isShown(chip); }));
        click(findItem(chip));
        const QString row = u"chat.row.coder."_s + botChat->id;
        QVERIFY(spinUntil([&] {
            // Title, row and selection are updated separately, so they are waited for together;
            // any one of them could hold for a moment while the others lag.
            return findObject(u"chat.title"_s)->property("plainText") == u"Bot Chat"_s && isShown(row)
                && findObject(row)->property("selected").toBool();
        }));
        // Takes the part after the last hyphen: from an identity ending in "-coder-s1" it would be
        // "s1".
        QCOMPARE(findObject(u"selectedChat.state"_s)->property("identity").toString().section(u'-', -1), botChat->id);
        // And so it stays over the next reloads.
        fixture.clock->advance(5s);
        QVERIFY(spinUntil([&] { return fixture.listRequests() > before + 1 && !coder->isLoading(); }));
        drainEvents();
        QCOMPARE(findObject(u"chat.title"_s)->property("plainText").toString(), u"Bot Chat"_s);
        QVERIFY(findObject(row)->property("selected").toBool());
        // Ends the turn by hand, as the scripted reply is an hour away, and so leaves no send
        // running when the fixture is taken down.
        runTask(running->stop());
        QVERIFY(spinUntil([&] { return !running->isSending(); }));
    }

    // A chat whose turn waits for an approval, sent from a screen that went away, opened from the
    // strip and the approval denied there: its status line ends with the turn.
    void aDeniedApprovalEndsTheStatusLine()
    {
        PaneFixture fixture;
        // The first step stops the turn at a question, and the second ends it with a reply once
        // the question is answered. The chat therefore stays waiting for as long as the test
        // needs.
        fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"steps":[
            {"approval":{"command":"make","description":"Build it","choices":["once","deny"]}},
            {"event":{"type":"message.complete","payload":{"text":"Built"}}}]})")};
        fixture.open(u"strip"_s);
        QVERIFY(spinUntil([] { return isShown(u"chat.row.coder.s1"_s); }));
        AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
        const std::optional<VoderiSession> botChat = runTask(coder->loadBotChat());
        QVERIFY(botChat);
        Conversation *chat = coder->existingConversation(botChat->id);
        chat->startObservingSession();
        QVERIFY(spinUntil([&] { return chat->hasSessionActivity() && !chat->isLoading(); }));
        chat->setDraft(u"Build"_s);
        chat->submit();
        QVERIFY(spinUntil([&] { return chat->needsUserInput(); }));
        // Plays the screen that went away: the turn goes on waiting on the server while no screen
        // watches the chat.
        chat->stopObservingSession();
        coder->conversation(u"s1"_s);

        const QString chip = u"kanban.liveChat.coder."_s + botChat->id;
        QVERIFY(spinUntil([&] { return isShown(chip); }));
        click(findItem(chip));
        // The chat's screen and transcript are built first: slow on a loaded machine.
        QVERIFY(spinUntil([] { return isShown(u"chat.approval.deny"_s); }, std::chrono::seconds(30)));
        click(findItem(u"chat.approval.deny"_s));
        // The conversation and the approval card are checked together, since the card disappears
        // through bindings that follow the conversation's state.
        QVERIFY(spinUntil([&] { return !chat->isBusy() && !isShown(u"chat.approval"_s); }));
        // Neither form of the status line may stay: a screen opened in the middle of a turn has to
        // learn of its end as well as one that sent it.
        QVERIFY(spinUntil([] { return !isShown(u"chat.status.checking"_s) && !isShown(u"chat.status.busy"_s); }));
        QVERIFY(chat->hasSessionActivity());
    }

    void theEndOfASendReloadsTheBotsChatsQuietly()
    {
        PaneFixture fixture;
        // The delay of 200 ms leaves time to see the send under way and to check that nothing has
        // been reloaded yet.
        fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(
            R"({"steps":[{"delay":200,"event":{"type":"message.complete","payload":{"text":"Done"}}}]})")};
        fixture.open(u"chats"_s);
        QVERIFY(spinUntil([] { return isShown(u"chat.row.coder.s1"_s); }));
        click(findItem(u"chat.row.coder.s1"_s));
        QVERIFY(spinUntil([] { return isShown(u"chat.composer"_s); }));
        Conversation *conversation = fixture.server->workspace(u"coder"_s)->selectedConversation();
        QVERIFY(spinUntil([&] { return conversation->hasSessionActivity() && !conversation->isLoading(); }));
        // Created after the first loads have ended, so any signal it records would come from the
        // send or from the reload after it.
        QSignalSpy loading(fixture.server->workspace(u"coder"_s), &AgentWorkspace::isLoadingChanged);

        // The send starts: no reload yet.
        const int before = fixture.listRequests();
        findItem(u"chat.composer"_s)->forceActiveFocus();
        for (const QChar character : u"Hello"_s)
            QTest::keyClick(fixture.window.get(), character.toLatin1());
        QTest::keyClick(fixture.window.get(), Qt::Key_Return);
        QVERIFY(spinUntil([&] { return conversation->isSending(); }));
        QCOMPARE(fixture.listRequests(), before);

        // It ends: one reload of the bot's first page, without a loading state.
        QVERIFY(spinUntil([&] { return !conversation->isSending(); }));
        QVERIFY(spinUntil([&] { return fixture.listRequests() == before + 1; }));
        drainEvents();
        // Checked again after draining, because the wait above ends at the first request and would
        // not notice a second one, such as a read for the other bot.
        QCOMPARE(fixture.listRequests(), before + 1);
        QCOMPARE(loading.count(), 0);
    }

    void jobsTableFiltersAndInspector()
    {
        PaneFixture fixture;
        // The jobs go straight into the simulator's data before the pane opens. Two of them share
        // the id "j1" under different bots, so a row has to be told apart by bot and id together.
        JSONArray &jobs = fixture.sim.sim->data().jobs;
        jobs.append(JSONObject{{u"id"_s, u"j1"_s}, {u"profile"_s, u"coder"_s}, {u"name"_s, u"Nightly 10"_s},
            {u"prompt"_s, u"Build it"_s}, {u"last_error"_s, u"exit 1"_s}, {u"next_run_at"_s, 1760000000}});
        jobs.append(JSONObject{
            {u"id"_s, u"j1"_s}, {u"profile"_s, u"writer"_s}, {u"name"_s, u"Nightly 9"_s}, {u"enabled"_s, false}});
        jobs.append(JSONObject{{u"id"_s, u"j2"_s}, {u"profile"_s, u"writer"_s}, {u"name"_s, u"Digest"_s}});
        // No bot of this name exists on the server, which tests both the name shown for such a job
        // and the entries of the filter.
        jobs.append(JSONObject{{u"id"_s, u"j3"_s}, {u"profile"_s, u"ghost"_s}, {u"name"_s, u"Orphan"_s}});
        // Holds the first load back for 300 ms, long enough to see the loading state below.
        fixture.sim.sim->injectFault(SimFault::delay(300), 1, u"api/cron/jobs"_s, "GET");
        fixture.open(u"jobs"_s);
        QObject *table = findObject(u"jobs.table"_s);
        const auto rowCount = [&] { return table->property("rows").value<JobRowListModel *>()->rowCount(); };

        // Loading, not "no jobs", until the first load ends; Refresh waits for it.
        QVERIFY(isShown(u"jobs.loading"_s));
        QVERIFY(!isShown(u"jobs.empty"_s));
        QVERIFY(!findObject(u"jobs.refresh"_s)->property("enabled").toBool());
        QVERIFY(spinUntil([&] { return rowCount() == 4; }));
        QVERIFY(findObject(u"jobs.refresh"_s)->property("enabled").toBool());
        const QList<JobRow> &loaded = table->property("rows").value<JobRowListModel *>()->values();
        QCOMPARE(loaded.at(0).job.name, u"Digest"_s);
        // Names are sorted with their numbers read as numbers: Digest, Nightly 9, Nightly 10,
        // Orphan. Plain text order would put "Nightly 10" before "Nightly 9".
        QCOMPARE(loaded.at(1).job.name, u"Nightly 9"_s);
        // With no bot to take a name from, the row shows the profile's id.
        QCOMPARE(loaded.at(3).botName, u"ghost"_s);

        // Selecting a row opens the inspector.
        QVERIFY(!findObject(u"jobs.showDetails"_s)->property("enabled").toBool());
        QVERIFY(spinUntil([] { return isShown(u"jobs.row.2"_s); }));
        // Row 2 is "Nightly 10", the job with a prompt, an error and a next run. It has no last
        // run and no script, so the inspector must leave those two sections out.
        click(findItem(u"jobs.row.2"_s));
        QVERIFY(spinUntil([] { return isShown(u"jobs.inspector"_s); }));
        QVERIFY(isShown(u"inspector.instructions"_s));
        QVERIFY(isShown(u"inspector.lastError"_s));
        QVERIFY(isShown(u"inspector.nextRun"_s));
        QVERIFY(!isShown(u"inspector.lastRun"_s));
        QVERIFY(!isShown(u"inspector.script"_s));

        // Writer's jobs only, then enabled ones: the hidden selection stays in the inspector.
        click(findItem(u"jobs.filter"_s));
        QVERIFY(spinUntil([] { return isShown(u"jobs.filter.writer"_s); }));
        // The menu offers the server's bots and not the profiles found in the jobs, so the
        // orphan's profile has no entry.
        QVERIFY(!findObject(u"jobs.filter.ghost"_s));
        click(findItem(u"jobs.filter.writer"_s));
        QVERIFY(spinUntil([&] { return rowCount() == 2; }));
        click(findItem(u"jobs.enabledOnly"_s));
        // Of writer's two jobs, "Nightly 9" is disabled, which leaves "Digest"; a job that does
        // not say whether it is enabled counts as enabled.
        QVERIFY(spinUntil([&] { return rowCount() == 1; }));
        QVERIFY(isShown(u"jobs.inspector"_s));
        // The selected job belongs to coder and is hidden by the filter, so the inspector must
        // take it from all loaded jobs and not from the visible rows.
        QCOMPARE(table->property("selectedJob").toMap().value(u"name"_s).toString(), u"Nightly 10"_s);
        table->setProperty("profileFilter", QString());
        // The filter for enabled jobs is still on: of four jobs the disabled "Nightly 9" is
        // missing, which leaves three.
        QVERIFY(spinUntil([&] { return rowCount() == 3; }));

        // By hand: closed and opened again; a cleared selection closes it.
        click(findItem(u"jobs.showDetails"_s));
        QVERIFY(spinUntil([] { return !isShown(u"jobs.inspector"_s); }));
        click(findItem(u"jobs.showDetails"_s));
        QVERIFY(spinUntil([] { return isShown(u"jobs.inspector"_s); }));
        // Clearing the selection has to close the inspector by itself, though it had been opened
        // by hand just before.
        table->setProperty("selection", QString());
        QVERIFY(spinUntil([] { return !isShown(u"jobs.inspector"_s); }));

        // Filters that hide every job: the same overlay as no jobs at all.
        table->setProperty("profileFilter", u"nobody"_s);
        QVERIFY(spinUntil([] { return isShown(u"jobs.empty"_s); }));
    }

    void refreshReloadsTheBotsThenThePreviews()
    {
        PaneFixture fixture;
        fixture.open(u"bots"_s);
        // Opening the pane has read the bots already; those requests are dropped so that the order
        // checked below is that of the refresh alone.
        fixture.sim.sim->clearRequests();
        // Without the delay the reload could end before its loading state, and the disabled button
        // with it, had been seen.
        fixture.sim.sim->injectFault(SimFault::delay(300), 1, u"api/profiles"_s, "GET");
        click(findItem(u"workspace.refresh"_s));
        QVERIFY(spinUntil([&] { return fixture.server->isLoading(); }));
        QVERIFY(!findObject(u"workspace.refresh"_s)->property("enabled").toBool());
        QVERIFY(spinUntil([&] { return !fixture.server->isLoading(); }));
        QVERIFY(findObject(u"workspace.refresh"_s)->property("enabled").toBool());
        // Then every bot's bot chat preview, which looks for the bot chat through the gateway.
        QVERIFY(spinUntil([&] { return fixture.sim.sim->requestCount("GET", "/api/ws") >= 1; }));
        const QList<HttpRequest> &requests = fixture.sim.sim->requests();
        // Gives the position of the first request for a path, or the number of requests if there
        // was none. A missing read of the profiles would thus come out last and fail the
        // comparison.
        const auto firstOf = [&](QByteArrayView path) {
            return std::find_if(requests.cbegin(), requests.cend(), [&](const auto &r) { return r.path == path; })
                - requests.cbegin();
        };
        QVERIFY(firstOf("/api/profiles") < firstOf("/api/ws"));

        // New chat: a chat with the selected bot, opened in the Chats tab.
        click(findItem(u"navigation.compose"_s));
        QVERIFY(spinUntil([&] { return fixture.model->tab() == AppTab::chats; }));
        // The tab alone would not prove that a chat was started, so the bot's workspace must have
        // a selected conversation too.
        QVERIFY(fixture.server->workspace(u"coder"_s)->selectedConversation());
    }
};

// Calls initMain() before it creates the application object; Qt WebEngine has to be initialized
// that early.
QTEST_MAIN(WorkspacePanesTest)
#include "tst_workspacepanes.moc"
