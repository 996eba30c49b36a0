/*
 * Checks one connection's workspace against a simulated server: what a refresh, a failure or a
 * user action changes in its bots, selection, chat paths, jobs and push subscriptions. Tests alter
 * the simulator's data or inject a fault for a single request, run a refresh and compare the
 * workspace with what the server now says. Tasks that must overlap are started without waiting
 * while a delay holds the first one back. Workspaces are matched to bots by id, and those of
 * vanished bots are deleted later by the event loop, so the tests watch such objects through
 * guarded pointers or wait for them to go.
 */
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimFixture.h"
#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "conversation/Conversation.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "model/VoderiError.h"
#include "text/UuidText.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A server workspace of a simulator connection signed in with a token.
struct ServerFixture
{
    // Member order matters: the connection is made from the simulator, and the workspace, declared
    // last, is destroyed before the simulator it talks to.
    SimFixture sim;
    // Shared, so that a test can store a selection and build a second workspace on the same
    // settings.
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    ServerConnection connection = sim.connection();
    std::unique_ptr<ServerWorkspace> server;

    ServerFixture()
    {
        // Construction sends no request, so tests can still set up data and faults before the
        // first refresh.
        server = std::make_unique<ServerWorkspace>(connection, SimFixture::tokenCredentials(), defaults);
    }

    void refresh(bool quiet = false) { runTask(server->refreshProfiles(quiet, CancellationToken())); }

    // Counts failed reads as well as successful ones.
    int profileReads() const { return sim.sim->requestCount("GET", "/api/profiles"); }

    // Replaces only the simulator's list; the workspace learns of it at the next refresh.
    void setServerBots(const QStringList &names)
    {
        QList<SimProfile> profiles;
        for (const QString &name : names)
            profiles.append(SimProfile{name, {}, std::nullopt});
        sim.sim->data().profiles = profiles;
    }

    // Fails one GET of the list and leaves a POST to the same path alone. The detail is put into
    // the JSON as it is, so it must not contain quotes or backslashes.
    void failNextProfiles(const QByteArray &detail)
    {
        sim.sim->injectFault(
            SimFault::withStatus(500, R"({"detail":")"_ba + detail + R"("})"_ba), 1, u"api/profiles"_s, "GET");
    }
};

QStringList idsOf(const QList<AgentWorkspace *> &workspaces)
{
    QStringList ids;
    for (const AgentWorkspace *workspace : workspaces)
        ids.append(workspace->profile().id);
    return ids;
}

} // namespace

// One connection's workspace against voderi-sim: the bot list with its coalesced refreshes and
// what a new list changes, the jobs, the paths and the preview sample server.
class ServerWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Gives deferred deletions and closing connections time to finish before the next test.
    void cleanup() { QTest::qWait(50); }
    void startsWithoutRequests();
    void coalescedRefresh();
    void quietErrors();
    void vanishedBot();
    void selectionFallback();
    void renamedBotKeepsWorkspace();
    void retiredChatLeavesPaths();
    void botTasks();
    void createBot();
    void jobs();
    void pushSubscriptions();
    void previewServer();
    void destroyedWhileRefreshing();
    void iconsFollowTheCompanion();
};

void ServerWorkspaceTest::startsWithoutRequests()
{
    ServerFixture fixture;
    // Stored before the workspace is built, because its constructor reads the selection.
    fixture.defaults->setValue(ServerWorkspace::selectionKey(fixture.connection.id), u"writer"_s);
    ServerWorkspace server(fixture.connection, SimFixture::tokenCredentials(), fixture.defaults);
    QCOMPARE(server.selectedProfileID(), std::optional(u"writer"_s));
    // The selected id is known before the bots are, so until the first refresh there is an id
    // without a workspace.
    QVERIFY(!server.selectedWorkspace());
    QCOMPARE(ServerWorkspace::selectionKey(fixture.connection.id), u"profile."_s + uuidText(fixture.connection.id));
    // Must stay ahead of the signed-in part below, which does send requests.
    QVERIFY(fixture.sim.sim->requests().isEmpty());

    // Built around a signed-in client: its bots are there at once.
    const auto client = fixture.sim.server();
    const auto profiles = runTask(client->profiles());
    ServerWorkspace signedIn(fixture.connection, client, profiles, fixture.defaults);
    QCOMPARE(idsOf(signedIn.orderedWorkspaces()), QStringList({u"coder"_s, u"writer"_s}));
    // The stored choice wins over the first bot in the list, which is coder.
    QCOMPARE(signedIn.selectedWorkspace()->profile().id, u"writer"_s);
}

void ServerWorkspaceTest::coalescedRefresh()
{
    ServerFixture fixture;
    // A marker: a quiet refresh that fails leaves this text, while one that reports its errors
    // would replace it.
    fixture.server->setError(u"older"_s);
    fixture.failNextProfiles("down");
    // Holds the running refresh back for 200 ms at the sign-in check, so the second call arrives
    // while the first is at work and joins it.
    fixture.sim.sim->injectFault(SimFault::delay(200), 1, u"api/auth/me"_s);
    StartedTask<void> quiet(fixture.server->refreshProfiles(true, CancellationToken()));
    StartedTask<void> shown(fixture.server->refreshProfiles(false, CancellationToken()));
    QVERIFY(fixture.server->isLoading());
    shown.result();
    // Both calls wait for the same refresh, so the quiet one has ended as well.
    QVERIFY(quiet.isDone());
    QCOMPARE(fixture.profileReads(), 1);
    // The running refresh was quiet: the joining call's flag changes nothing.
    QCOMPARE(fixture.server->error(), std::optional(u"older"_s));
    QVERIFY(!fixture.server->isLoading());
    // The handle of the finished refresh is dropped; otherwise a later call could join work that
    // is already done.
    QVERIFY(!fixture.server->profileRefresh().isValid());
}

void ServerWorkspaceTest::quietErrors()
{
    ServerFixture fixture;
    fixture.failNextProfiles("first");
    fixture.refresh();
    // The message is made of the status and the server's detail: 500 and "first".
    QCOMPARE(fixture.server->error(), std::optional(u"Voderi (500): first"_s));
    QVERIFY(fixture.server->profiles().isEmpty());

    fixture.failNextProfiles("second");
    fixture.refresh(true);
    QCOMPARE(fixture.server->error(), std::optional(u"Voderi (500): first"_s));

    // The faults are used up, so this read succeeds. Success clears the old error even when the
    // refresh is quiet.
    fixture.refresh(true);
    QVERIFY(!fixture.server->error());
    QCOMPARE(fixture.server->profiles().size(), 2);
    // Two failed reads and one successful one.
    QCOMPARE(fixture.profileReads(), 3);
}

void ServerWorkspaceTest::vanishedBot()
{
    ServerFixture fixture;
    fixture.refresh();
    AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
    coder->conversation(u"s1"_s);
    Conversation *conversation = coder->selectedConversation();
    // Gives the conversation something pending, so that dropping it sends a signal the spy can
    // count.
    conversation->setSecureInputs({SecureInputRequest{u"r1"_s, u"s1"_s, u"API_KEY"_s, u"Key?"_s}});
    QSignalSpy requestsDropped(conversation, &Conversation::secureInputsChanged);
    // Becomes null when the workspace is deleted. The plain pointer must not be used after the
    // refresh below.
    const QPointer<AgentWorkspace> removed(coder);

    const ConversationRoute ofWriter{u"writer"_s, u"w1"_s};
    fixture.server->setChatPath({ofWriter});
    // Mixed on purpose: one route of a remaining bot and one of the bot about to vanish.
    fixture.server->setBotChatPath({ofWriter, ConversationRoute{u"coder"_s, u"s1"_s}});
    fixture.setServerBots({u"writer"_s});
    fixture.refresh();

    QCOMPARE(idsOf(fixture.server->orderedWorkspaces()), QStringList({u"writer"_s}));
    QCOMPARE(requestsDropped.count(), 1); // the workspace goes, and its conversations' work with it
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({ofWriter})); // every route still listed
    QVERIFY(fixture.server->botChatPath().isEmpty()); // emptied as a whole
    // The workspace leaves the list at once but is deleted by the event loop, so the test has to
    // wait.
    QVERIFY(spinUntil([&] { return removed.isNull(); }));

    // With no bot left there is nothing to fall back to, so the selection is cleared as well.
    fixture.setServerBots({});
    fixture.refresh();
    QVERIFY(fixture.server->workspaces().isEmpty());
    QVERIFY(fixture.server->chatPath().isEmpty());
    QVERIFY(!fixture.server->selectedProfileID());
}

void ServerWorkspaceTest::selectionFallback()
{
    ServerFixture fixture;
    const QString key = ServerWorkspace::selectionKey(fixture.connection.id);
    fixture.defaults->setValue(key, u"retired-bot"_s);
    ServerWorkspace server(fixture.connection, SimFixture::tokenCredentials(), fixture.defaults);
    runTask(server.refreshProfiles(false, CancellationToken()));
    // The stored bot is not on the server, so the first one in its list takes its place.
    QCOMPARE(server.selectedProfileID(), std::optional(u"coder"_s));
    QCOMPARE(fixture.defaults->value(key).toString(), u"retired-bot"_s); // the fallback is not stored

    // An unknown id is ignored and does not clear the selection.
    server.selectProfile(u"nobody"_s);
    QCOMPARE(server.selectedProfileID(), std::optional(u"coder"_s));
    server.selectProfile(u"writer"_s);
    QCOMPARE(server.selectedWorkspace()->profile().id, u"writer"_s);
    // Unlike the fallback, a choice made through selectProfile is stored.
    QCOMPARE(fixture.defaults->value(key).toString(), u"writer"_s);
}

void ServerWorkspaceTest::renamedBotKeepsWorkspace()
{
    ServerFixture fixture;
    fixture.refresh();
    AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
    // Renamed before the swap, while coder is still at index 0.
    fixture.sim.sim->data().profiles[0].displayName = u"Coder Two"_s;
    fixture.sim.sim->data().profiles.swapItemsAt(0, 1);
    fixture.refresh();
    // The same object, not just an equal one: pointers to the workspace and its conversations
    // survive a rename and a new order.
    QCOMPARE(fixture.server->workspace(u"coder"_s), coder);
    QCOMPARE(coder->profile().name, u"Coder Two"_s);
    QCOMPARE(idsOf(fixture.server->orderedWorkspaces()), QStringList({u"writer"_s, u"coder"_s}));
}

void ServerWorkspaceTest::retiredChatLeavesPaths()
{
    ServerFixture fixture;
    fixture.refresh();
    const ConversationRoute s1{u"coder"_s, u"s1"_s};
    const ConversationRoute s2{u"coder"_s, u"s2"_s};
    const ConversationRoute otherBot{u"writer"_s, u"s1"_s};
    // s1 stands at both ends to show that each of its routes goes: s1, s2, s1 becomes s2. Unlike a
    // vanished bot, a retired chat does not empty the whole path.
    fixture.server->setChatPath({s1, s2, s1});
    fixture.server->setBotChatPath({otherBot, s1});
    fixture.server->workspace(u"coder"_s)->retireConversation(u"s1"_s);
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({s2}));
    // The other bot's chat has the same session id and stays, so routes are compared by bot and
    // session together.
    QCOMPARE(fixture.server->botChatPath(), QList<ConversationRoute>({otherBot}));
}

void ServerWorkspaceTest::createBot()
{
    ServerFixture fixture;
    fixture.refresh();
    const AgentProfile created = runTask(fixture.server->createBot(u"helper"_s, u"Helps"_s, u"coder"_s));
    QCOMPARE(created.id, u"helper"_s);
    // The new bot is in the list without a refresh by the caller.
    QCOMPARE(idsOf(fixture.server->orderedWorkspaces()).last(), u"helper"_s);
    const auto body = JSONValue::parse(fixture.sim.sim->requestsTo("POST", "/api/profiles").value(0).body);
    QCOMPARE(body[u"clone_from"].string(), std::optional(u"coder"_s));

    // The list read afterwards fails: the created bot joins the list held.
    fixture.sim.sim->injectFault(SimFault::withStatus(500), 1, u"api/profiles"_s, "GET");
    QCOMPARE(runTask(fixture.server->createBot(u"second"_s, QString(), std::nullopt)).id, u"second"_s);
    QCOMPARE(idsOf(fixture.server->orderedWorkspaces()).last(), u"second"_s);
    // The creation worked, so the failed read is not reported as an error.
    QVERIFY(!fixture.server->error());

    // A refused creation changes nothing.
    fixture.sim.sim->injectFault(SimFault::withStatus(400, R"({"detail":"exists"})"_ba), 1, u"api/profiles"_s, "POST");
    const auto refused = errorOf<VoderiError>(fixture.server->createBot(u"helper"_s, QString(), std::nullopt));
    QVERIFY(refused && refused->isServer(400));
    // The two bots from the start, helper and second; the refused one adds none.
    QCOMPARE(fixture.server->profiles().size(), 4);
}

void ServerWorkspaceTest::botTasks()
{
    ServerFixture fixture;
    SimSession writerChat;
    writerChat.id = u"w1"_s;
    writerChat.profile = u"writer"_s;
    fixture.sim.sim->data().sessions.append(writerChat);
    // Each turn reports a status and then stays open, since its final message is delayed far
    // beyond the length of the test. The tasks are therefore still running when they are counted.
    fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"steps":[
        {"event":{"type":"status.update","payload":{"text":"Holding"}}},
        {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
    fixture.refresh();
    // Guarded pointers, because the writer's conversation may be deleted before it is looked at
    // again.
    QList<QPointer<Conversation>> started;
    // Started in the reverse of the expected order, so the check on the ids cannot pass just
    // because the tasks are listed as they began.
    for (const auto &[profileID, sessionID] :
        {std::pair(u"writer"_s, u"w1"_s), std::pair(u"coder"_s, u"s2"_s), std::pair(u"coder"_s, u"s1"_s)}) {
        AgentWorkspace *workspace = fixture.server->workspace(profileID);
        workspace->conversation(sessionID);
        Conversation *conversation = workspace->selectedConversation();
        // A chat sends once it knows the session's activity.
        conversation->startObservingSession();
        // Waits for both conditions, since a draft submitted earlier would not be sent.
        QVERIFY(spinUntil([&] { return conversation->activity() && !conversation->isLoading(); }));
        conversation->setDraft(u"Go"_s);
        conversation->submit();
        started.append(conversation);
    }
    QVERIFY(spinUntil([&] { return fixture.server->botTasks().size() == 3; }));
    // A task id is the bot's id, a zero character and the session id. The _s literal keeps the
    // text after the zero, which a plain C string would cut off.
    QStringList ids;
    for (const BotTask &task : fixture.server->botTasks())
        ids.append(task.id());
    // Bot after bot in the server's order, each bot's chats by session id.
    QCOMPARE(ids, QStringList({u"coder\0s1"_s, u"coder\0s2"_s, u"writer\0w1"_s}));
    QCOMPARE(fixture.server->pushSubscriptions().size(), 3);

    // The writer leaves the server: its running turn is cancelled, the coder's go on.
    fixture.setServerBots({u"coder"_s});
    fixture.refresh();
    // The null test comes first, so a deleted conversation is never dereferenced.
    QVERIFY(!started[0] || !started[0]->hasTask()); // its workspace goes, and the conversation with it
    QVERIFY(started[1]->hasTask() && started[2]->hasTask());
    QCOMPARE(fixture.server->botTasks().size(), 2);
}

void ServerWorkspaceTest::jobs()
{
    ServerFixture fixture;
    JSONArray &jobs = fixture.sim.sim->data().jobs;
    for (const QString &name : {u"job 10"_s, u"Job 2"_s, u"alpha"_s, u"Alpha"_s})
        jobs.append(JSONObject{{u"id"_s, name}, {u"name"_s, name}, {u"profile"_s, u"coder"_s}});
    fixture.sim.sim->injectFault(SimFault::delay(200), 1, u"api/cron/jobs"_s);
    // No profile refresh comes before this: the jobs load without the bot list.
    StartedTask<void> load(fixture.server->refreshJobs(CancellationToken()));
    runTask(fixture.server->refreshJobs(CancellationToken())); // refused while one runs
    load.result();
    // Two calls, one request. The second call does not wait for the first, unlike a profile
    // refresh, which is joined.
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/cron/jobs"), 1);
    // Sorted by value, 2 comes before 10, so "Job 2" precedes "job 10"; compared as plain text it
    // would follow. "alpha" and "Alpha" count as equal and keep the order they were added in.
    QStringList names;
    for (const VoderiJob &job : fixture.server->jobs())
        names.append(job.name);
    // Case ignored, digit runs by value, equal names in the server's order.
    QCOMPARE(names, QStringList({u"alpha"_s, u"Alpha"_s, u"Job 2"_s, u"job 10"_s}));

    fixture.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"cron"})"_ba), 1, u"api/cron/jobs"_s);
    runTask(fixture.server->refreshJobs(CancellationToken()));
    QCOMPARE(fixture.server->jobsError(), std::optional(u"Voderi (500): cron"_s));
    // A failed read keeps the jobs from the last good one.
    QCOMPARE(fixture.server->jobs().size(), 4);
    QVERIFY(!fixture.server->isLoadingJobs());
}

void ServerWorkspaceTest::pushSubscriptions()
{
    ServerFixture fixture;
    fixture.refresh();
    AgentWorkspace *coder = fixture.server->workspace(u"coder"_s);
    runTask(coder->refresh(false, false, false, CancellationToken()));
    // This chat now qualifies twice, as bot chat and as listed chat, but must be subscribed to
    // only once.
    coder->setBotChat(coder->sessions().first()); // the bot chat is also a listed chat
    AgentWorkspace *writer = fixture.server->workspace(u"writer"_s);
    // The opposite case: the writer's chats were not read, so its bot chat is the only one to
    // subscribe to.
    writer->setBotChat(VoderiSession::fromJson(JSONObject{{u"id"_s, u"w-bot"_s}}));

    QHash<QString, QStringList> byBot;
    QStringList botOrder;
    for (const PushSubscription &subscription : fixture.server->pushSubscriptions()) {
        // A bot is noted whenever it differs from the one before. If its subscriptions were
        // scattered, it would appear twice here and the comparison below would fail.
        if (botOrder.isEmpty() || botOrder.last() != subscription.profileID)
            botOrder.append(subscription.profileID);
        byBot[subscription.profileID].append(subscription.sessionID);
    }
    QCOMPARE(botOrder, QStringList({u"coder"_s, u"writer"_s}));
    QStringList coderChats = byBot.value(u"coder"_s);
    // The order of the chats within a bot is not part of the check.
    coderChats.sort();
    QCOMPARE(coderChats, QStringList({u"s1"_s, u"s2"_s}));
    QCOMPARE(byBot.value(u"writer"_s), QStringList({u"w-bot"_s}));
}

void ServerWorkspaceTest::previewServer()
{
    ServerFixture fixture;
    // The preview is given the same settings store, so the keys are noted now and compared at the
    // end: selecting a bot in the preview must not add one.
    const QStringList storedKeys = fixture.defaults->keys();
    std::unique_ptr<ServerWorkspace> preview(ServerWorkspace::preview(
        ServerConnection{QUuid::createUuid(), u"Preview server"_s, u"https://preview.vellastrom.invalid"_s},
        fixture.defaults));
    QVERIFY(preview->isPreview());
    QCOMPARE(idsOf(preview->orderedWorkspaces()), QStringList({u"default"_s, u"developer"_s, u"research"_s}));
    QCOMPARE(preview->selectedProfileID(), std::optional(u"default"_s));
    QCOMPARE(preview->jobs().size(), 2);
    QCOMPARE(preview->jobs().at(1).profileID, u"developer"_s);

    // These have to finish without a server: names under .invalid are reserved and do not resolve.
    runTask(preview->refreshProfiles(false, CancellationToken()));
    runTask(preview->refreshJobs(CancellationToken()));
    // The id research is already taken by a sample bot, so that bot comes back and no second one
    // is added. With scout this makes four bots, as checked below.
    QCOMPARE(runTask(preview->createBot(u"research"_s, QString(), std::nullopt)).name, u"Research"_s);
    QCOMPARE(runTask(preview->createBot(u"scout"_s, QString(), std::nullopt)).symbol, u"sparkles"_s);
    QCOMPARE(preview->profiles().size(), 4);
    // The new bot is a sample bot too: it reads nothing from a server.
    QVERIFY(preview->workspace(u"scout"_s)->isPreview());
    QVERIFY(preview->workspace(u"scout"_s)->botChat());
    QVERIFY(!preview->isLoading() && !preview->isLoadingJobs());
    preview->selectProfile(u"research"_s);
    QCOMPARE(preview->selectedProfileID(), std::optional(u"research"_s));

    // A retired sample chat leaves the paths too.
    preview->setChatPath({ConversationRoute{u"research"_s, u"preview-1"_s}});
    // The second sample chat is the one whose route was just set, so deleting it empties the path.
    runTask(preview->workspace(u"research"_s)->deleteSession(preview->workspace(u"research"_s)->sessions().at(1)));
    QVERIFY(preview->chatPath().isEmpty());
    QCOMPARE(fixture.defaults->keys(), storedKeys);
}

void ServerWorkspaceTest::destroyedWhileRefreshing()
{
    ServerFixture fixture;
    // Both replies are delayed so that both reads are still open when the workspace is destroyed.
    fixture.sim.sim->injectFault(SimFault::delay(200), 1, u"api/profiles"_s);
    fixture.sim.sim->injectFault(SimFault::delay(200), 1, u"api/cron/jobs"_s);
    StartedTask<void> refresh(fixture.server->refreshProfiles(false, CancellationToken()));
    StartedTask<void> jobs(fixture.server->refreshJobs(CancellationToken()));
    // Waits until the profile read has reached the server; otherwise the workspace could be
    // destroyed before the request was sent.
    QVERIFY(spinUntil([&] { return fixture.profileReads() == 1; }));
    fixture.server.reset();
    // Both tasks must still end. If one kept waiting for the destroyed workspace, the test would
    // hang here.
    refresh.result();
    jobs.result();
    QTest::qWait(300); // the delayed replies arrive with nobody left to take them
}

// Every capabilities read of the companion is followed by a synchronisation of the bot icons, and
// every saved icon by a read, which uploads it.
void ServerWorkspaceTest::iconsFollowTheCompanion()
{
    ServerFixture fixture;
    BotAppearanceStore *icons = fixture.server->appearances();
    const BotAppearance leaf(u"leaf.fill"_s, u"green"_s, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
    // Placed on the companion before the first read, with revision 2, so that the synchronisation
    // has an icon to fetch.
    fixture.sim.sim->companion().avatars().insert(u"coder"_s, RemoteAvatar{2, leaf}.toJson());

    runTask(fixture.server->companion()->refreshCapabilities());
    // The refresh ends without waiting for the icons, so the revision is awaited separately.
    QVERIFY(spinUntil([&] { return icons->state().revisions().value(u"coder"_s) == 2; }));
    QCOMPARE(icons->appearance(u"coder"_s), leaf);

    const BotAppearance heart(u"heart.fill"_s, u"pink"_s, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
    icons->save(heart, u"writer"_s, std::nullopt);
    QVERIFY(spinUntil([&] { return fixture.sim.sim->companion().avatars().contains(u"writer"_s); }));
    QCOMPARE(RemoteAvatar::fromJson(fixture.sim.sim->companion().avatars().value(u"writer"_s)).appearance, heart);
    // The icon can reach the companion before the client has handled the reply. Only when nothing
    // is pending and no synchronisation runs is the error final.
    QVERIFY(spinUntil([&] { return icons->state().pending().isEmpty() && !icons->isSyncing(); }));
    QCOMPARE(icons->syncError(), std::nullopt);
}

QTEST_GUILESS_MAIN(ServerWorkspaceTest)
#include "tst_serverworkspace.moc"
