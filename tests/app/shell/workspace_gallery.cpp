// Screenshots of the workspace window and the settings window for a person to look at: menus,
// the bots, a bot's chat, the chats, the tasks, the settings panes and their dialogs, preview
// mode, in a light and a dark palette, at the smallest and a large window size. Not a test.
// Under scripts/test-env:
//   build/test/tests/app/shell/workspace_gallery <folder>
#include "DesktopPalette.h"
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "conversation/Conversation.h"
#include "defaults/SettingsUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// The condition is never true, so the wait runs to its timeout. That gives animations and late
// loading time to finish where no single item can be waited for.
void settle(int ms = 900)
{
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Waits 900 ms before the grab, on top of any settle() of the caller: after settle(1500) the
// picture is taken about 2400 ms later.
void save(QQuickWindow *window, const QString &path)
{
    settle();
    window->grabWindow().save(path);
    qInfo("saved %s", qPrintable(path));
}

// Takes the name of an entry, not of a menu, and reaches the menu through the entry's "menu"
// property. If the entry is not found or has no menu, nothing happens.
void openMenuOf(const QString &objectName)
{
    QObject *item = findObject(objectName);
    if (auto *menu = item ? item->property("menu").value<QObject *>() : nullptr)
        QMetaObject::invokeMethod(menu, "open");
}

void closeMenuOf(const QString &objectName)
{
    QObject *item = findObject(objectName);
    if (auto *menu = item ? item->property("menu").value<QObject *>() : nullptr)
        QMetaObject::invokeMethod(menu, "close");
}

// One pass with its own simulated server and its own app. The steps depend on their order, as each
// starts from the screen and the connection the one before left.
void shoot(const QDir &folder, bool dark, QSize size)
{
    const DesktopPalette desktop(dark);
    // Palette and size go into each name so that passes don't overwrite each other: "bots" in the
    // light palette at 840 by 560 becomes bots-light-840x560.png.
    const QString suffix = u"%1-%2x%3.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()).arg(size.height());
    const auto path = [&](const QString &name) { return folder.filePath(name + u'-' + suffix); };
    // Must happen before the app is built: the steps below count on the welcome screen, not on
    // settings kept from an earlier pass.
    QFile::remove(SettingsUserDefaults::standardFilePath());

    SimFixture sim;
    QFile seedFile(QStringLiteral(DEMO_SEED));
    if (!seedFile.open(QIODevice::ReadOnly))
        qFatal("workspace_gallery: no demo seed");
    sim.sim->data() = SimData::fromSeed(JSONValue::parse(seedFile.readAll()));
    // Has to follow the assignment above, which replaces the whole data and would drop a token
    // added earlier.
    sim.sim->data().tokens.insert(QString::fromLatin1(SimFixture::token));

    auto app = std::make_unique<VoderiApp>();
    QuickTestSupport::prepareEngine(app->engine());
    app->start();
    QQuickWindow *window = app->mainWindow();
    spinUntil([&] { return window->isExposed() && !app->model().isLoadingConnections(); });
    window->resize(size);
    AppModel &model = app->model();

    // Preview mode first: its chat's model button.
    spinUntil([] { return isShown(u"welcome.preview"_s); });
    click(findItem(u"welcome.preview"_s));
    spinUntil([] { return isShown(u"sidebar.chats"_s); });
    click(findItem(u"sidebar.chats"_s));
    spinUntil([] { return isShown(u"pane.chatList"_s); });
    if (ServerWorkspace *preview = model.currentServer()) {
        // value(0) gives null for an empty list. Without a workspace or session no chat is opened,
        // and the picture is still taken.
        AgentWorkspace *workspace = preview->orderedWorkspaces().value(0);
        if (workspace && !workspace->sessions().isEmpty())
            model.openConversation(workspace->sessions().first().id, workspace->profileID());
    }
    save(window, path(u"preview-chat"_s));
    model.exitPreview();

    ServerConnection connection = sim.connection();
    connection.name = u"Home lab"_s;
    const auto client = sim.server();
    // The inner task is an argument, so the profiles have arrived before saving starts.
    runTask(model.saveConnection(connection, SimFixture::tokenCredentials(), client, runTask(client->profiles())));
    spinUntil([] { return isShown(u"sidebar.bots"_s); });
    settle(1500);
    save(window, path(u"bots"_s));

    window->requestActivate();
    openMenuOf(u"menu.newChat"_s);
    save(window, path(u"menu-file"_s));
    // Closed before the next one opens, so that each picture shows a single menu.
    closeMenuOf(u"menu.newChat"_s);
    openMenuOf(u"menu.navigate.bots"_s);
    save(window, path(u"menu-navigate"_s));
    closeMenuOf(u"menu.navigate.bots"_s);
    openMenuOf(u"app.checkForUpdates"_s);
    save(window, path(u"menu-help"_s));
    closeMenuOf(u"app.checkForUpdates"_s);

    click(findItem(u"sidebar.connectionMenu"_s));
    settle(600);
    save(window, path(u"server-switcher"_s));
    QTest::keyClick(window, Qt::Key_Escape);

    ServerWorkspace *server = model.currentServer();
    AgentWorkspace *first = server->orderedWorkspaces().value(0);
    model.setTab(AppTab::bots);
    model.openBotChat(first->profileID());
    spinUntil([] { return isShown(u"chat.composer"_s); }, std::chrono::seconds(10));
    // The attachment is set on the conversation directly, which needs no file on disk and no file
    // dialog.
    if (Conversation *chat = first->existingConversation(first->botChat() ? first->botChat()->id : QString()))
        chat->setAttachments({ChatAttachment(QUuid::createUuid(), u"deployment-checklist-final.txt"_s, u"text/plain"_s,
            "Deployment checklist for the release candidate: verify the signatures, rebuild the documentation."_ba)});
    save(window, path(u"bot-chat"_s));

    // The same chat again, now opened as a conversation so that it appears beside the chat list.
    if (first->botChat())
        model.openConversation(first->botChat()->id, first->profileID());
    spinUntil([] { return isShown(u"pane.chatList"_s); });
    settle(1500);
    save(window, path(u"chats-bot-chat"_s));

    // The server goes away under a chat with messages: the notice of its history takes its own room.
    if (server->workspace(u"default"_s)) {
        model.openConversation(u"welcome"_s, u"default"_s);
        spinUntil([] { return isShown(u"chat.composer"_s); }, std::chrono::seconds(10));
        settle(1500);
        // The fault stays in force while the picture is taken. The wait for the banner is long
        // because the app has to notice the loss first.
        sim.sim->injectFault(SimFault::drop(), 100000);
        spinUntil([] { return isShown(u"chat.history.banner"_s); }, std::chrono::seconds(30));
        save(window, path(u"chat-server-down"_s));
        // The remaining pictures need a server that answers again.
        sim.sim->clearFaults();
    }

    model.setTab(AppTab::more);
    settle(2000);
    save(window, path(u"tasks"_s));

    // Chosen before the window opens, so that it comes up on this pane.
    model.setSettingsPane(u"servers"_s);
    app->openSettings();
    spinUntil([&] { return app->settingsWindow() && app->settingsWindow()->isExposed(); });
    QQuickWindow *settings = app->settingsWindow();
    spinUntil([] { return isShown(u"settings.servers.remove"_s); });
    save(settings, path(u"settings-servers"_s));
    click(findItem(u"settings.servers.remove"_s));
    spinUntil([] { return isShown(u"connection.remove"_s); });
    save(settings, path(u"remove-confirmation"_s));
    // Leaves the dialog without confirming: the server must still be there for the edit button
    // used next.
    QTest::keyClick(settings, Qt::Key_Escape);
    settle(300);
    click(findItem(u"settings.servers.edit"_s));
    spinUntil([] { return isShown(u"connection.name"_s); });
    save(settings, path(u"connection-editor"_s));
    QTest::keyClick(settings, Qt::Key_Escape);
    settle(300);
    click(findItem(u"settings.tab.general"_s));
    save(settings, path(u"settings-general"_s));

    // Destroys the app while the simulated server still exists, then lets events left over from it
    // run before the next pass.
    app.reset();
    drainEvents();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt requires this call before the application object is created.
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    // Checked after QGuiApplication has taken its own options, such as -platform, out of argc and
    // argv, so argv[1] is the folder.
    if (argc < 2)
        qFatal("usage: workspace_gallery <folder>");
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents; an existing one is fine.
    folder.mkpath(u"."_s);
    // Two palettes times two sizes make four passes.
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(840, 560), QSize(1400, 900)})
            shoot(folder, dark, size);
    }
    return 0;
}
