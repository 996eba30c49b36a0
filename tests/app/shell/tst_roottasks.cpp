// The root view's loads against voderi-sim: the current server's bots when the selected
// connection changes, the selected bot's chats when the workspace shows another server or bot.
#include "RunTask.h"
#include "SimFixture.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "shell/RootTasks.h"
#include "text/UuidText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs RootTasks against simulated servers and judges it by the HTTP requests that reach them.
// Each test hands over the connection key, the server and the workspace in separate calls, as they
// may arrive one after the other. Expected loads are awaited with spinUntil; where nothing should
// load, drainEvents runs first and the request total must not have moved.
struct Server
{
    SimFixture sim;
    // Declared after the simulator because its initializer reads sim.connection(); it is also
    // destroyed first, while the simulator still exists.
    std::unique_ptr<ServerWorkspace> workspace = std::make_unique<ServerWorkspace>(
        sim.connection(), SimFixture::tokenCredentials(), std::make_shared<MemoryUserDefaults>());

    QString key() const { return uuidText(workspace->connection().id); }
    int profileReads() const { return sim.sim->requestCount("GET", "/api/profiles"); }
    int chatListReads() const { return sim.sim->requestCount("GET", "/api/sessions"); }
};

} // namespace

class RootTasksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheBotsOncePerSelectedConnection()
    {
        Server first;
        Server second;
        // Declared after both servers, so it is destroyed before the workspaces whose raw pointers
        // it was given.
        RootTasks tasks;
        tasks.setConnectionKey(first.key());
        tasks.setServer(first.workspace.get());
        QVERIFY(spinUntil([&] { return first.workspace->selectedWorkspace() != nullptr; }));
        QCOMPARE(first.profileReads(), 1);

        // The same connection again starts nothing.
        tasks.setServer(first.workspace.get());
        tasks.setConnectionKey(first.key());
        drainEvents();
        QCOMPARE(first.profileReads(), 1);

        // The server arrives after the key: the load still goes to the new server.
        tasks.setConnectionKey(second.key());
        // Until this call the key is the second server's while the server is still the first. A
        // load started too early would raise the first server's total from 1 to 2.
        tasks.setServer(second.workspace.get());
        QVERIFY(spinUntil([&] { return second.workspace->selectedWorkspace() != nullptr; }));
        QCOMPARE(second.profileReads(), 1);
        QCOMPARE(first.profileReads(), 1);
    }

    void noCurrentServerLoadsNothing()
    {
        Server server;
        RootTasks tasks;
        tasks.setConnectionKey(server.key());
        drainEvents();
        QCOMPARE(server.profileReads(), 0);
    }

    void anotherBotReloadsOnlyItsChats()
    {
        Server server;
        RootTasks tasks;
        tasks.setConnectionKey(server.key());
        tasks.setServer(server.workspace.get());
        QVERIFY(spinUntil([&] { return server.workspace->selectedWorkspace() != nullptr; }));

        tasks.setWorkspace(server.workspace->selectedWorkspace());
        QCOMPARE(tasks.workspaceKey(), server.key() + u"-coder"_s);
        QVERIFY(spinUntil([&] { return server.chatListReads() == 1; }));
        // The request count can reach 1 before the reply is processed, so the sessions are read
        // only once loading has ended.
        QVERIFY(spinUntil([&] { return !server.workspace->selectedWorkspace()->isLoading(); }));
        QCOMPARE(server.workspace->selectedWorkspace()->sessions().size(), 2);

        server.workspace->selectProfile(u"writer"_s);
        tasks.setWorkspace(server.workspace->selectedWorkspace());
        QCOMPARE(tasks.workspaceKey(), server.key() + u"-writer"_s);
        QVERIFY(spinUntil([&] { return server.chatListReads() == 2; }));
        // The count shows only that a second list was read; the query shows it was for writer.
        // Waiting for 2 also ensures last() has an entry.
        const HttpRequest last = server.sim.sim->requestsTo("GET", "/api/sessions").last();
        QCOMPARE(last.query.queryItemValue(u"profile"_s), u"writer"_s);
        QCOMPARE(server.profileReads(), 1);

        // The workspace leaves the screen: its load key is gone.
        tasks.setWorkspace(nullptr);
        QCOMPARE(tasks.workspaceKey(), std::nullopt);
        drainEvents();
        QCOMPARE(server.chatListReads(), 2);
    }
};

QTEST_GUILESS_MAIN(RootTasksTest)
#include "tst_roottasks.moc"
