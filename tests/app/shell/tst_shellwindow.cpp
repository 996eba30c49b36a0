// The application's windows driven like a person would, by objectName: the welcome screen, the
// settings window, a server from voderi-sim through loading to its workspace, the sidebar's
// tabs and server switcher, a chat on several tabs, and the menu commands. Any QML warning fails
// the test.
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "companion/PushNotifications.h"
#include "conversation/Conversation.h"
#include "defaults/SettingsUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"
#include "text/UuidText.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;
using QuickTestSupport::typeInto;

namespace {

// The objects of that name below `object`, in its children and its child items; `seen` holds what
// was already walked.
qsizetype countNamed(QObject *object, const QString &name, QSet<QObject *> &seen)
{
    if (seen.contains(object))
        return 0;
    seen.insert(object);
    qsizetype count = object->objectName() == name ? 1 : 0;
    for (QObject *child : object->children())
        count += countNamed(child, name, seen);
    if (auto *window = qobject_cast<QQuickWindow *>(object))
        count += countNamed(window->contentItem(), name, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            count += countNamed(child, name, seen);
    }
    return count;
}

} // namespace

class ShellWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VoderiApp> m_app;

    AppModel &model() { return m_app->model(); }

    void startApp()
    {
        m_app = std::make_unique<VoderiApp>();
        QuickTestSupport::prepareEngine(m_app->engine());
        m_app->start();
        QVERIFY(m_app->mainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(m_app->mainWindow()));
        QVERIFY(spinUntil([&] { return !model().isLoadingConnections(); }));
    }

    // What the connection editor does once the form is filled in: sign in, list the bots, save.
    void addConnection(const SimFixture &sim, const QString &name)
    {
        ServerConnection connection = sim.connection();
        connection.name = name;
        const auto client = sim.server();
        const QList<AgentProfile> profiles = runTask(client->profiles());
        runTask(model().saveConnection(connection, SimFixture::tokenCredentials(), client, profiles));
    }

    // The tests' offscreen display cannot stack windows; the settings window asks it to.
    static void expectSettingsRaised()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s)
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    }

    // A shortcut reaches the window that has the keyboard focus.
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        m_app->mainWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app->mainWindow()));
        QTest::keyClick(m_app->mainWindow(), Qt::Key(key), modifiers);
    }

public:
    // The workspace window can show a chat, and with it the transcript's web view.
    static void initMain() { QtWebEngineQuick::initialize(); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QFile::remove(SettingsUserDefaults::standardFilePath());
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    void cleanup()
    {
        m_app.reset();
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void welcomeScreenOnAFreshStart()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.connect"_s); }));
        QVERIFY(isShown(u"welcome.preview"_s));
        QCOMPARE(m_app->mainWindow()->width(), 1080);
        QCOMPARE(m_app->mainWindow()->height(), 780);
        QCOMPARE(m_app->mainWindow()->minimumSize(), QSize(840, 560));
        // Without a server there is no chat to start; the navigation commands still work.
        QVERIFY(!findObject(u"menu.newChat"_s)->property("enabled").toBool());
        sendKey(Qt::Key_3);
        QCOMPARE(model().property("tab").toString(), u"jobs"_s);
    }

    void settingsRequestOpensTheServersPane()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.connect"_s); }));
        model().setSettingsPane(u"general"_s);
        expectSettingsRaised();
        click(findItem(u"welcome.connect"_s));
        QVERIFY(spinUntil([&] { return m_app->settingsWindow() && m_app->settingsWindow()->isVisible(); }));
        QCOMPARE(model().settingsPane(), u"servers"_s);
        QVERIFY(!model().showingSettings());
        QCOMPARE(findObject(u"settings.tabs"_s)->property("currentIndex").toInt(), 0);

        // Asked again while open: the same window, back on the servers pane.
        QQuickWindow *settings = m_app->settingsWindow();
        click(findItem(u"settings.tab.general"_s));
        QCOMPARE(model().settingsPane(), u"general"_s);
        expectSettingsRaised();
        model().setShowingSettings(true);
        QCOMPARE(m_app->settingsWindow(), settings);
        QCOMPARE(model().settingsPane(), u"servers"_s);
        QVERIFY(!model().showingSettings());
    }

    void previewShowsTheWorkspaceWithItsBanner()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.preview"_s); }));
        click(findItem(u"welcome.preview"_s));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        QVERIFY(isShown(u"preview.connect"_s));
        for (const QString &tab : {u"bots"_s, u"chats"_s, u"jobs"_s, u"more"_s})
            QVERIFY(isShown(u"sidebar."_s + tab));
    }

    void sidebarAndMenuSwitchPanes()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.preview"_s); }));
        click(findItem(u"welcome.preview"_s));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.chats"_s); }));
        QSignalSpy tabChanges(&model(), &AppModel::tabChanged);

        click(findItem(u"sidebar.chats"_s));
        QCOMPARE(model().property("tab").toString(), u"chats"_s);
        QVERIFY(spinUntil([] { return isShown(u"pane.chatList"_s) && isShown(u"pane.selectedChat"_s); }));
        QCOMPARE(tabChanges.size(), 1);

        // The tab already shown: nothing is written, by the sidebar or by the menu.
        click(findItem(u"sidebar.chats"_s));
        sendKey(Qt::Key_2);
        QCOMPARE(tabChanges.size(), 1);

        sendKey(Qt::Key_3);
        QVERIFY(spinUntil([] { return isShown(u"pane.jobs"_s); }));
        // The window shown and focused: the desktop is in use.
        QVERIFY(spinUntil([&] { return model().desktopActive(); }));
        QVERIFY(!isShown(u"pane.chatList"_s));
        sendKey(Qt::Key_4);
        QVERIFY(spinUntil([] { return isShown(u"pane.tasks"_s); }));
        sendKey(Qt::Key_1);
        QVERIFY(spinUntil([] { return isShown(u"pane.bots"_s); }));
        QCOMPARE(tabChanges.size(), 4);
    }

    // A workspace shown as the application starts (the saved connections still being read, the
    // window not shown yet) builds the pane of its tab once, not a second one that replaces it.
    void theWorkspaceBuildsItsPaneOnce()
    {
        m_app = std::make_unique<VoderiApp>();
        QuickTestSupport::prepareEngine(m_app->engine());
        m_app->start();
        QVERIFY(m_app->mainWindow());
        model().enterPreview();
        // No events in between: a replaced pane would still await its deletion.
        QSet<QObject *> seen;
        QCOMPARE(countNamed(m_app->mainWindow(), u"pane.bots"_s, seen), 1);
        QVERIFY(spinUntil([] { return isShown(u"pane.bots"_s); }));
    }

    // The workspace is loaded apart from the window: the menu still hides and shows its sidebar.
    void theSidebarHidesAndShowsAgain()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.preview"_s); }));
        click(findItem(u"welcome.preview"_s));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        sendKey(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(spinUntil([] { return !isShown(u"sidebar.bots"_s); }));
        QVERIFY(isShown(u"pane.bots"_s));
        sendKey(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
    }

    void menusShowTheirShortcuts_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new chat") << u"menu.newChat"_s << u"Ctrl+N"_s;
        QTest::newRow("settings") << u"menu.settings"_s << u"Ctrl+,"_s;
        QTest::newRow("quit") << u"menu.quit"_s << u"Ctrl+Q"_s;
        QTest::newRow("sidebar") << u"menu.toggleSidebar"_s << u"Ctrl+Alt+S"_s;
        QTest::newRow("bots") << u"menu.navigate.bots"_s << u"Ctrl+1"_s;
        QTest::newRow("chats") << u"menu.navigate.chats"_s << u"Ctrl+2"_s;
        QTest::newRow("jobs") << u"menu.navigate.jobs"_s << u"Ctrl+3"_s;
        QTest::newRow("tasks") << u"menu.navigate.more"_s << u"Ctrl+4"_s;
    }

    void menusShowTheirShortcuts()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, shortcut);
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.preview"_s); }));
        QObject *item = findObject(objectName);
        QVERIFY(item);
        auto *menu = item->property("menu").value<QObject *>();
        QVERIFY(menu);
        QMetaObject::invokeMethod(menu, "open");
        const QString label = objectName + u".shortcut"_s;
        QVERIFY(spinUntil([&] { return isShown(label); }));
        QCOMPARE(findObject(label)->property("text").toString(), shortcut);
        // Beside the command's own text, not over it.
        QQuickItem *command = findItem(objectName);
        QVERIFY(command->property("implicitWidth").toReal() >= findItem(label)->width() + 60);
        // A command without a shortcut shows none.
        QVERIFY(!isShown(u"menu.about.shortcut"_s));
    }

    void connectsLoadsAndShowsTheWorkspace()
    {
        SimFixture sim;
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.connect"_s); }));
        expectSettingsRaised();
        click(findItem(u"welcome.connect"_s));
        QVERIFY(spinUntil([] { return isShown(u"settings.servers.add"_s); }));
        m_app->settingsWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app->settingsWindow()));
        click(findItem(u"settings.servers.add"_s));
        QVERIFY(spinUntil([] { return isShown(u"connection.name"_s); }));
        // The sign-in method names the one the form shows from the start.
        QCOMPARE(findObject(u"connection.method"_s)->property("currentText").toString(), u"Username & password"_s);
        typeInto(u"connection.name"_s, u"Home lab"_s);
        typeInto(u"connection.url"_s, sim.sim->baseUrl().toString());
        typeInto(u"connection.username"_s, QString::fromLatin1(SimFixture::username));
        typeInto(u"connection.password"_s, QString::fromLatin1(SimFixture::password));
        click(findItem(u"connection.signIn"_s));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        QVERIFY(spinUntil([] { return !isShown(u"connection.name"_s); }));
        QVERIFY(findObject(u"menu.newChat"_s)->property("enabled").toBool());
        QVERIFY(!isShown(u"preview.connect"_s));

        // Started again with that connection saved: its bots load before the workspace shows.
        m_app.reset();
        drainEvents();
        sim.sim->injectFault(SimFault::delay(400), 1, u"api/profiles"_s, "GET");
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"loading.progress"_s); }));
        QCOMPARE(findObject(u"loading.connectionName"_s)->property("plainText").toString(), u"Home lab"_s);
        QVERIFY(!findObject(u"loading.retry"_s)->property("enabled").toBool());
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        QVERIFY(spinUntil([&] { return sim.sim->requestCount("GET", "/api/sessions") >= 1; }));
    }

    void aServerWithoutBotsSaysSo()
    {
        SimFixture sim;
        startApp();
        addConnection(sim, u"Empty"_s);
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        m_app.reset();
        drainEvents();
        sim.sim->data().profiles.clear();
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"loading.empty"_s); }));
        QVERIFY(findObject(u"loading.retry"_s)->property("enabled").toBool());
    }

    void switchingServersStartsThePanesAfresh()
    {
        SimFixture first;
        SimFixture second;
        startApp();
        addConnection(first, u"First"_s);
        addConnection(second, u"Second"_s);
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        QCOMPARE(findObject(u"sidebar.connectionMenu"_s)->property("plainText").toString(), u"Second"_s);
        QPointer<QObject> firstShell = findObject(u"sidebar.bots"_s);

        click(findItem(u"sidebar.connectionMenu"_s));
        const QString firstID = uuidText(model().connections().first().id);
        const QString secondID = uuidText(model().connections().last().id);
        QVERIFY(spinUntil([&] { return isShown(u"sidebar.connection."_s + firstID); }));
        // The current server is the one marked.
        QVERIFY(findObject(u"sidebar.connection."_s + secondID)->property("checked").toBool());
        QVERIFY(!findObject(u"sidebar.connection."_s + firstID)->property("checked").toBool());
        click(findItem(u"sidebar.connection."_s + firstID));
        QVERIFY(spinUntil([&] { return !firstShell; }));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        QCOMPARE(findObject(u"sidebar.connectionMenu"_s)->property("plainText").toString(), u"First"_s);
    }

    void serverFailuresShowInTheErrorAlert()
    {
        startApp();
        QVERIFY(spinUntil([] { return isShown(u"welcome.preview"_s); }));
        click(findItem(u"welcome.preview"_s));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        model().currentServer()->setError(u"The server is not reachable."_s);
        QVERIFY(spinUntil([] { return isShown(u"errorAlert.ok"_s); }));
        click(findItem(u"errorAlert.ok"_s));
        QVERIFY(spinUntil([&] { return !model().currentServer()->error(); }));
    }

    // The bot's chat asks for an approval on the Bots tab; the user goes to Tasks, opens it from
    // the strip of running chats and moves between the tabs that show it. The screen that goes
    // leaves the one that shows the chat observing it: its status line reports the run, and after
    // the Deny there, nothing, and the chat can send again.
    void aChatShownOnAnotherTabStaysObserved_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("from the strip") << QStringList{u"more"_s, u"chip"_s};
        QTest::newRow("from the strip, then Bots") << QStringList{u"more"_s, u"chip"_s, u"bots"_s};
        QTest::newRow("from the strip, then Bots, then Chats")
            << QStringList{u"more"_s, u"chip"_s, u"bots"_s, u"chats"_s};
    }

    void aChatShownOnAnotherTabStaysObserved()
    {
        QFETCH(QStringList, tabs);
        SimFixture sim;
        sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"steps":[
            {"approval":{"command":"make","description":"Build it","choices":["once","deny"]}},
            {"event":{"type":"message.complete","payload":{"text":"Built"}}}]})")};
        startApp();
        addConnection(sim, u"Lab"_s);
        QVERIFY(spinUntil([] { return isShown(u"sidebar.bots"_s); }));
        // A chat is observed while its window is active.
        m_app->mainWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app->mainWindow()));
        AgentWorkspace *coder = model().currentServer()->workspace(u"coder"_s);
        model().openBotChat(u"coder"_s);
        QVERIFY(spinUntil([&] { return coder->botChat() && isShown(u"chat.composer"_s); }, std::chrono::seconds(30)));
        Conversation *chat = coder->existingConversation(coder->botChat()->id);
        QVERIFY(spinUntil([&] { return chat->hasSessionActivity() && !chat->isLoading(); }));
        chat->setDraft(u"Build"_s);
        chat->submit();
        QVERIFY(spinUntil([] { return isShown(u"chat.approval.deny"_s); }));

        for (const QString &tab : std::as_const(tabs)) {
            const QString item = tab == u"chip"_s ? u"kanban.liveChat.coder."_s + chat->id() : u"sidebar."_s + tab;
            QVERIFY2(spinUntil([&] { return isShown(item); }), qPrintable(item));
            click(findItem(item));
        }
        // The chat's screen and transcript are built first: slow on a loaded machine.
        QVERIFY(spinUntil([] { return isShown(u"chat.approval.deny"_s); }, std::chrono::seconds(30)));
        QVERIFY(spinUntil([] { return isShown(u"chat.status.busy"_s) && !isShown(u"chat.status.checking"_s); }));
        click(findItem(u"chat.approval.deny"_s));
        QVERIFY(spinUntil([&] { return !chat->isBusy() && !isShown(u"chat.approval"_s); }));
        QVERIFY(spinUntil([] { return !isShown(u"chat.status.checking"_s) && !isShown(u"chat.status.busy"_s); }));
        QVERIFY(chat->hasSessionActivity());
    }

    // A click on a notification opens its chat in the main window, brought forward from behind
    // another window and out of the task bar, with the notification server's activation token.
    void aClickedNotificationBringsTheWindowForward()
    {
        startApp();
        QQuickWindow *main = m_app->mainWindow();
        main->setWindowStates(Qt::WindowMinimized);
        expectSettingsRaised();
        m_app->openSettings();
        QVERIFY(QTest::qWaitForWindowActive(m_app->settingsWindow()));
        QVERIFY(!main->isActive());

        PushDestination destination;
        destination.serverID = QUuid::createUuid();
        destination.deviceID = QUuid::createUuid();
        destination.profileID = u"writer"_s;
        destination.sessionID = u"s1"_s;
        destination.kind = u"reply_ready"_s;
        expectSettingsRaised();
        runTask(PushNotifications::instance().receive(destination, u"token-1"_s));
        QVERIFY(QTest::qWaitForWindowActive(main));
        QVERIFY(main->isVisible());
        QVERIFY(!(main->windowStates() & Qt::WindowMinimized));
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), "token-1"_ba);
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    // Last: it ends the application's event loop.
    void quitEndsTheApplication()
    {
        startApp();
        m_app->mainWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app->mainWindow()));
        QCOMPARE(findObject(u"menu.quit"_s)->property("text").toString(), u"Quit Vellastrom"_s);
        QTimer::singleShot(
            0, m_app->mainWindow(), [this] { QTest::keyClick(m_app->mainWindow(), Qt::Key_Q, Qt::ControlModifier); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(std::chrono::seconds(10));
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(ShellWindowTest)
#include "tst_shellwindow.moc"
