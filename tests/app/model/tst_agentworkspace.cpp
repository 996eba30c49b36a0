#include "RunTask.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "model/SessionListModel.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A bot workspace of "coder" on the simulator, on a test clock.
struct AgentFixture
{
    SimFixture sim;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<DashboardServer> server;
    std::unique_ptr<AgentWorkspace> workspace;

    AgentFixture()
    {
        DashboardServer::Options options;
        options.clock = clock;
        server = DashboardServer::create(sim.connection(), SimFixture::tokenCredentials(), options);
        workspace = std::make_unique<AgentWorkspace>(AgentProfile(u"coder"_s, u"Coder"_s, u"sim-large"_s), server);
    }

    // Chats "bulk-0" … with one assistant reply each, "bulk-0" the oldest.
    void addChats(int count)
    {
        for (int i = 0; i < count; ++i) {
            SimSession session;
            session.id = u"bulk-%1"_s.arg(i);
            session.profile = u"coder"_s;
            session.title = session.id;
            session.lastActive = 5000 + i;
            session.messages = {JSONObject{
                {u"id"_s, u"m%1"_s.arg(i)}, {u"role"_s, u"assistant"_s}, {u"content"_s, u"Reply %1"_s.arg(i)}}};
            sim.sim->data().sessions.append(session);
        }
    }

    void refresh(bool loadMore = false, bool quiet = false)
    {
        runTask(workspace->refresh(loadMore, quiet, false, CancellationToken()));
    }

    QStringList listOffsets() const
    {
        QStringList offsets;
        for (const HttpRequest &request : sim.sim->requestsTo("GET", "/api/sessions"))
            offsets.append(request.query.queryItemValue(u"offset"_s));
        return offsets;
    }

    int previewReads() const
    {
        int reads = 0;
        for (const HttpRequest &request : sim.sim->requests())
            reads += request.path.endsWith("/messages") ? 1 : 0;
        return reads;
    }

    QStringList sessionIDs() const
    {
        QStringList ids;
        for (const VoderiSession &session : workspace->sessions())
            ids.append(session.id);
        return ids;
    }

    // The chat list read at that offset fails with a server error.
    void failListAt(const QString &offset)
    {
        SimServer *server = sim.sim.get();
        QObject::connect(server, &SimServer::requestReceived, server, [server, offset] {
            const HttpRequest &request = server->requests().constLast();
            if (request.method == "GET" && request.path == "/api/sessions"
                && request.query.queryItemValue(u"offset"_s) == offset)
                server->injectFault(SimFault::withStatus(500), 1, u"api/sessions"_s, "GET");
        });
    }

    // Holds the simulator's next chat list for the delay.
    void delayNextList(int ms) { sim.sim->injectFault(SimFault::delay(ms), 1, u"api/sessions"_s, "GET"); }
};

} // namespace

// One bot's chat list (pages, single flight, stale pages, previews in batches) and its chats
// (conversations, bot chat, new chats, delete, archive, restore, rename) against voderi-sim.
class AgentWorkspaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAndCutBack();
    void quietReloadKeepsLoadedPages();
    void quietReloadReadsBoundedPages();
    void previewBatches();
    void previewFreshness();
    void singleFlight_data();
    void singleFlight();
    void cancelledStarter();
    void pageDroppedAfterGenerationChange();
    void listFailures();
    void newChatAndBotChat();
    void chatsShowTheModelTheServerKeepsForThem();
    void creationGuard();
    void deleteChats();
    void archiveAndRestore();
    void rename();
    void busyChatsAreKept();
    void botChatPreview();
    void previewWorkspace();
    void destroyedWhileLoading();
};

void AgentWorkspaceTest::pagesAndCutBack()
{
    AgentFixture fixture;
    fixture.addChats(118);
    AgentWorkspace &workspace = *fixture.workspace;

    fixture.refresh();
    QCOMPARE(workspace.sessions().size(), 50);
    QCOMPARE(workspace.nextOffset(), 50);
    QVERIFY(workspace.hasMore());
    QCOMPARE(workspace.sessions().first().id, u"bulk-117"_s);
    QCOMPARE(workspace.sessions().first().preview, u"Reply 117"_s);

    fixture.refresh(true);
    QCOMPARE(workspace.sessions().size(), 100);
    QCOMPARE(workspace.nextOffset(), 100);
    QCOMPARE(workspace.previews().size(), 100);

    workspace.conversation(u"bulk-20"_s);
    workspace.conversation(u"bulk-30"_s);
    workspace.selectedConversation()->setDraft(u"unsent"_s);
    workspace.conversation(u"bulk-40"_s);
    const QPointer<Conversation> unused = workspace.existingConversation(u"bulk-20"_s);

    fixture.refresh();
    QCOMPARE(fixture.listOffsets(), QStringList({u"0"_s, u"50"_s, u"0"_s}));
    QCOMPARE(workspace.sessions().size(), 50);
    QCOMPARE(workspace.nextOffset(), 50);
    // Chats that left the list lose their cached previews, and their conversations unless in use
    // (selected, or holding an unsent draft).
    QCOMPARE(workspace.previews().size(), 50);
    QCOMPARE(workspace.conversations().keys().size(), 2);
    QVERIFY(workspace.existingConversation(u"bulk-30"_s) && workspace.existingConversation(u"bulk-40"_s));
    QVERIFY(spinUntil([&] { return unused.isNull(); }));
    // The capabilities are read once: the sign-in's check, then the first load's.
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/auth/me"), 2);
    QVERIFY(workspace.capabilities());
}

void AgentWorkspaceTest::quietReloadKeepsLoadedPages()
{
    AgentFixture fixture;
    fixture.addChats(118);
    AgentWorkspace &workspace = *fixture.workspace;
    fixture.refresh();
    fixture.refresh(true);
    QCOMPARE(workspace.sessions().size(), 100);
    fixture.clock->advance(11s);

    // Meanwhile on the server: a new chat; one of the first page deleted; on the second page one
    // chat deleted, one archived, one renamed and one with a new reply.
    SimSession added;
    added.id = u"fresh"_s;
    added.profile = u"coder"_s;
    added.lastActive = 9000;
    QList<SimSession> &chats = fixture.sim.sim->data().sessions;
    chats.append(added);
    chats.removeIf([](const SimSession &session) { return session.id == u"bulk-110"_s || session.id == u"bulk-40"_s; });
    for (SimSession &session : chats) {
        if (session.id == u"bulk-30"_s)
            session.archived = true;
        if (session.id == u"bulk-50"_s)
            session.title = u"Renamed"_s;
        if (session.id == u"bulk-45"_s)
            session.messages.append(
                JSONObject{{u"id"_s, u"late"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, u"Later"_s}});
    }
    fixture.sim.sim->clearRequests();

    fixture.refresh(false, true);
    // Both loaded pages were read again, one after the other.
    QCOMPARE(fixture.listOffsets(), QStringList({u"0"_s, u"50"_s}));
    QStringList ids = fixture.sessionIDs();
    QCOMPARE(ids.size(), 100);
    QCOMPARE(ids.first(), u"fresh"_s);
    for (const QString &gone : {u"bulk-110"_s, u"bulk-40"_s, u"bulk-30"_s})
        QVERIFY2(!ids.contains(gone), qPrintable(gone));
    QCOMPARE(ids.last(), u"bulk-16"_s);
    QCOMPARE(ids.removeDuplicates(), 0);
    QCOMPARE(workspace.sessions().at(ids.indexOf(u"bulk-50"_s)).title, u"Renamed"_s);
    QCOMPARE(workspace.sessions().at(ids.indexOf(u"bulk-45"_s)).preview, u"Later"_s);
    // Of the second page only the chat that changed had its preview read again.
    QCOMPARE(workspace.sessions().at(ids.indexOf(u"bulk-20"_s)).preview, u"Reply 20"_s);
    QVERIFY(!fixture.sim.sim->requestCount("GET", "/api/sessions/bulk-20/messages"));
    QCOMPARE(workspace.nextOffset(), 100);
    QVERIFY(workspace.hasMore());

    // A reload that shows its loading state starts from the first page again.
    fixture.refresh();
    QCOMPARE(workspace.sessions().size(), 50);

    // A server that now has one page only: nothing of the old pages is kept.
    fixture.refresh(true);
    fixture.sim.sim->data().sessions.removeIf([](const SimSession &session) { return session.id != u"bulk-117"_s; });
    fixture.refresh(false, true);
    QCOMPARE(fixture.sessionIDs(), QStringList{u"bulk-117"_s});
    QVERIFY(!workspace.hasMore());
}

void AgentWorkspaceTest::quietReloadReadsBoundedPages()
{
    AgentFixture fixture;
    const qint64 pages = AgentWorkspace::maxRereadPages + 3;
    fixture.addChats(int(pages * AgentWorkspace::pageSize));
    AgentWorkspace &workspace = *fixture.workspace;
    fixture.refresh();
    for (qint64 page = 1; page < pages; ++page)
        fixture.refresh(true);
    QCOMPARE(workspace.sessions().size(), pages * AgentWorkspace::pageSize);

    // A chat of the last page goes; so does one of the second, and a page read again fails.
    const QString lastPage = u"bulk-10"_s;
    QList<SimSession> &chats = fixture.sim.sim->data().sessions;
    chats.removeIf([&](const SimSession &session) { return session.id == lastPage || session.id == u"bulk-590"_s; });
    fixture.sim.sim->clearRequests();
    fixture.refresh(false, true);
    QStringList offsets;
    for (qint64 page = 0; page <= AgentWorkspace::maxRereadPages; ++page)
        offsets.append(QString::number(page * AgentWorkspace::pageSize));
    QCOMPARE(fixture.listOffsets(), offsets);
    // The pages read again are true; the older chats beyond them stay as they were.
    const QStringList ids = fixture.sessionIDs();
    QVERIFY(!ids.contains(u"bulk-590"_s));
    QVERIFY(ids.contains(lastPage));
    QCOMPARE(ids.size(), pages * AgentWorkspace::pageSize - 1);
    QCOMPARE(workspace.nextOffset(), pages * AgentWorkspace::pageSize);
    QVERIFY(workspace.hasMore());

    // A page that fails to be read ends the reading there, without an error; the pages after
    // it keep what they showed until the next reload.
    fixture.sim.sim->clearRequests();
    chats.removeIf([](const SimSession &session) { return session.id == u"bulk-300"_s; });
    fixture.failListAt(u"50"_s);
    fixture.refresh(false, true);
    QCOMPARE(fixture.listOffsets(), QStringList({u"0"_s, u"50"_s}));
    QVERIFY(!workspace.error());
    QVERIFY(fixture.sessionIDs().contains(u"bulk-300"_s));
}

void AgentWorkspaceTest::previewBatches()
{
    AgentFixture fixture;
    fixture.addChats(7); // with s1 and s2: nine chats, none read yet
    fixture.sim.sim->injectFault(SimFault::delay(300), 9, u"api/sessions/"_s, "GET");
    StartedTask<void> load(fixture.workspace->refresh(false, false, false, CancellationToken()));

    for (const int batchEnd : {4, 8, 9}) {
        QVERIFY(spinUntil([&] { return fixture.previewReads() == batchEnd; }));
        // The next batch waits until every read of this one has been answered.
        QVERIFY(!spinUntil([&] { return fixture.previewReads() > batchEnd; }, 150ms));
    }
    load.result();
    QVERIFY(!fixture.workspace->isLoading());
    QCOMPARE(fixture.workspace->previews().size(), 9);
    QCOMPARE(fixture.workspace->sessions().last().preview, QString()); // s1 has no messages
}

void AgentWorkspaceTest::previewFreshness()
{
    AgentFixture fixture;
    fixture.addChats(3);
    fixture.refresh();
    QCOMPARE(fixture.previewReads(), 5);

    fixture.clock->advance(10s);
    fixture.refresh();
    QCOMPARE(fixture.previewReads(), 5); // ten seconds old is still fresh

    fixture.clock->advance(1ms);
    fixture.refresh(false, true);
    QCOMPARE(fixture.previewReads(), 10);

    // A chat that changed is read again at any age; a failed read keeps the old text.
    fixture.sim.sim->data().session(u"bulk-2"_s)->lastActive = 9000;
    fixture.sim.sim->injectFault(SimFault::withStatus(500), 1, u"api/sessions/bulk-2"_s, "GET");
    fixture.refresh();
    QCOMPARE(fixture.previewReads(), 11);
    QCOMPARE(fixture.workspace->sessions().first().preview, u"Reply 2"_s);
    fixture.refresh();
    QCOMPARE(fixture.previewReads(), 12); // still stale after the failed read
}

void AgentWorkspaceTest::singleFlight_data()
{
    QTest::addColumn<bool>("rerun");
    QTest::addColumn<int>("lists");
    QTest::newRow("join") << false << 1;
    QTest::newRow("rerun") << true << 2;
}

void AgentWorkspaceTest::singleFlight()
{
    QFETCH(bool, rerun);
    QFETCH(int, lists);
    AgentFixture fixture;
    fixture.addChats(60);
    fixture.delayNextList(200);
    StartedTask<void> first(fixture.workspace->refresh(false, false, false, CancellationToken()));
    QVERIFY(fixture.workspace->isListLoadRunning());
    // A next-page call that joins a first-page load loads no further page.
    StartedTask<void> second(fixture.workspace->refresh(true, true, rerun, CancellationToken()));
    second.result();
    QVERIFY(first.isDone());
    QCOMPARE(fixture.listOffsets().size(), lists);
    QCOMPARE(fixture.listOffsets().last(), rerun ? u"50"_s : u"0"_s);
    QVERIFY(!fixture.workspace->isListLoadRunning());
}

void AgentWorkspaceTest::cancelledStarter()
{
    AgentFixture fixture;
    fixture.delayNextList(300);
    CancellationSource caller;
    StartedTask<void> load(fixture.workspace->refresh(false, false, false, caller.token()));
    QVERIFY(fixture.workspace->isLoading());
    QVERIFY(spinUntil([&] { return fixture.listOffsets().size() == 1; }));
    caller.cancel();
    load.result();
    QVERIFY(!fixture.workspace->isLoading());
    QVERIFY(!fixture.workspace->error());
    QVERIFY(fixture.workspace->sessions().isEmpty());
    QCOMPARE(fixture.workspace->nextOffset(), 0);
}

void AgentWorkspaceTest::pageDroppedAfterGenerationChange()
{
    AgentFixture fixture;
    fixture.refresh();
    const VoderiSession archived = fixture.workspace->sessions().first();
    QCOMPARE(archived.id, u"s2"_s);

    QList<QStringList> shown;
    connect(fixture.workspace->sessionList(), &QAbstractItemModel::modelReset, this,
        [&] { shown.append(fixture.sessionIDs()); });
    fixture.delayNextList(300);
    StartedTask<void> load(fixture.workspace->refresh(false, true, false, CancellationToken()));
    QVERIFY(spinUntil([&] { return fixture.listOffsets().size() == 2; }));
    QVERIFY(runTask(fixture.workspace->setArchived(archived, true)));
    load.result();

    // The page read before the archive (still listing s2) was dropped; the reload after it was not.
    QCOMPARE(fixture.listOffsets().size(), 3);
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s1"_s}));
    for (const QStringList &ids : std::as_const(shown))
        QVERIFY(!ids.contains(u"s2"_s));
}

void AgentWorkspaceTest::listFailures()
{
    AgentFixture fixture;
    runTask(fixture.server->signIn());
    fixture.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"down"})"_ba), 1, u"api/auth/me"_s);
    fixture.refresh();
    QCOMPARE(fixture.workspace->error(), std::optional(u"Voderi (500): down"_s));
    QCOMPARE(fixture.listOffsets().size(), 0); // no page without the capabilities
    QVERIFY(!fixture.workspace->isLoading());

    // A quiet load keeps the old message even when it succeeds; the next shown load clears it.
    fixture.refresh(false, true);
    QCOMPARE(fixture.workspace->sessions().size(), 2);
    QVERIFY(fixture.workspace->error());
    fixture.refresh();
    QVERIFY(!fixture.workspace->error());
}

void AgentWorkspaceTest::chatsShowTheModelTheServerKeepsForThem()
{
    AgentFixture fixture;
    const ModelChangeResult changed
        = runTask(fixture.workspace->client().changeModel(u"s1"_s, ModelSelection{u"sim"_s, u"sim-small"_s}, false));
    QVERIFY(std::holds_alternative<ModelChangeResult::Applied>(changed.outcome));

    // The application started again: the bot's chats are read afresh.
    fixture.workspace = std::make_unique<AgentWorkspace>(AgentProfile(u"coder"_s, u"Coder"_s, u"sim-large"_s),
        DashboardServer::create(fixture.sim.connection(), SimFixture::tokenCredentials()));
    fixture.refresh();
    fixture.workspace->conversation(u"s1"_s);
    QCOMPARE(fixture.workspace->selectedConversation()->modelName(), u"sim-small"_s);
    // A chat whose model was never changed shows the bot's.
    fixture.workspace->conversation(u"s2"_s);
    QCOMPARE(fixture.workspace->selectedConversation()->modelName(), u"sim-large"_s);
}

void AgentWorkspaceTest::newChatAndBotChat()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    fixture.refresh();

    const auto created = runTask(workspace.createSession(true));
    QVERIFY(created);
    QCOMPARE(workspace.sessions().first().id, *created);
    QCOMPARE(workspace.selectedSessionID(), created);
    Conversation *fresh = workspace.selectedConversation();
    QVERIFY(fresh && fresh->canSwitchBot()); // a new chat

    const auto botChat = runTask(workspace.loadBotChat());
    QVERIFY(botChat);
    QCOMPARE(botChat->title, u"Bot Chat"_s);
    QCOMPARE(workspace.sessions().first().id, botChat->id);
    Conversation *botConversation = workspace.existingConversation(botChat->id);
    QVERIFY(botConversation && !botConversation->canSwitchBot());
    QCOMPARE(workspace.selectedSessionID(), created); // loading the bot chat selects nothing

    // A second load keeps the row, the conversation and the preview the bot chat had.
    auto withPreview = *workspace.botChat();
    withPreview.preview = u"earlier"_s;
    workspace.setBotChat(withPreview);
    QVERIFY(runTask(workspace.loadBotChat()));
    QCOMPARE(workspace.sessions().size(), 4);
    QCOMPARE(workspace.existingConversation(botChat->id), botConversation);
    QCOMPARE(workspace.botChat()->preview, u"earlier"_s);

    // A chat only in the archive gets a conversation with the bot's model.
    workspace.setArchivedSessions({VoderiSession::fromJson(JSONObject{{u"id"_s, u"old"_s}})});
    workspace.conversation(u"old"_s);
    QVERIFY(workspace.existingConversation(u"old"_s));
    workspace.conversation(std::nullopt);
    QVERIFY(!workspace.selectedSessionID());
}

void AgentWorkspaceTest::creationGuard()
{
    AgentFixture fixture;
    SimGateway &gateway = fixture.sim.sim->gateway();
    const SimMethod create = gateway.methodFor(u"session.create"_s);
    gateway.setMethod(u"session.create"_s, [create](const SimRequest &request, SimGatewayConnection &connection) {
        return create(request, connection).after(300ms);
    });
    StartedTask<std::optional<VoderiSession>> botChat(fixture.workspace->loadBotChat());
    QVERIFY(fixture.workspace->isCreating());
    QCOMPARE(runTask(fixture.workspace->createSession(true)), std::nullopt);
    QCOMPARE(runTask(fixture.workspace->loadBotChat()), std::nullopt);
    QVERIFY(fixture.workspace->sessions().isEmpty());
    QVERIFY(fixture.workspace->conversations().isEmpty());
    QVERIFY(botChat.result());
    QVERIFY(!fixture.workspace->isCreating());
    QCOMPARE(fixture.workspace->sessions().size(), 1);
}

void AgentWorkspaceTest::deleteChats()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    QStringList retired;
    workspace.setDidRetireConversation([&](const QString &sessionID) { retired.append(sessionID); });
    fixture.refresh();

    // A chat never opened deletes; the retirement counts as an archive change.
    runTask(workspace.deleteSession(workspace.sessions().last()));
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s2"_s}));
    QCOMPARE(workspace.archiveRevision(), 1);
    QCOMPARE(retired, QStringList({u"s1"_s}));

    // The server no longer has the chat: its live state goes at once, the row with the reload.
    workspace.conversation(u"s2"_s);
    fixture.sim.sim->data().sessions.removeIf([](const SimSession &session) { return session.id == u"s2"; });
    runTask(workspace.deleteSession(workspace.sessions().first()));
    QVERIFY(!workspace.existingConversation(u"s2"_s));
    QVERIFY(!workspace.selectedSessionID());
    QVERIFY(!workspace.previews().contains(u"s2"_s));
    QVERIFY(workspace.sessions().isEmpty());
    QVERIFY(workspace.error());
    QCOMPARE(retired, QStringList({u"s1"_s, u"s2"_s}));
}

void AgentWorkspaceTest::archiveAndRestore()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    int retirements = 0;
    workspace.setDidRetireConversation([&](const QString &) { ++retirements; });
    fixture.refresh();
    VoderiSession chat = workspace.sessions().first();
    chat.pinned = true;
    workspace.conversation(chat.id);
    Conversation *conversation = workspace.selectedConversation();

    QVERIFY(runTask(workspace.setArchived(chat, true)));
    QVERIFY(!workspace.selectedSessionID());
    QCOMPARE(workspace.existingConversation(chat.id), conversation); // archiving keeps it
    QCOMPARE(retirements, 1);
    QCOMPARE(workspace.archiveRevision(), 1);
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s1"_s}));

    // Archived again: one copy, now at the end, unpinned.
    workspace.setArchivedSessions({workspace.archivedSessions().first(),
        VoderiSession::fromJson(JSONObject{{u"id"_s, u"other"_s}, {u"archived"_s, true}})});
    QVERIFY(runTask(workspace.setArchived(chat, true)));
    QCOMPARE(workspace.archivedSessions().size(), 2);
    QCOMPARE(workspace.archivedSessions().last().id, chat.id);
    QVERIFY(workspace.archivedSessions().last().archived && !workspace.archivedSessions().last().pinned);

    // Restored: at the top whatever its date, and never twice.
    QVERIFY(runTask(workspace.setArchived(workspace.archivedSessions().last(), false)));
    QCOMPARE(workspace.archivedSessions().size(), 1);
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s2"_s, u"s1"_s}));
    QVERIFY(runTask(workspace.setArchived(workspace.sessions().last(), false)));
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s2"_s, u"s1"_s}));
    QCOMPARE(workspace.archiveRevision(), 4);

    // A failure reloads, shows its message and changes no counter.
    fixture.sim.sim->failNextSessionWrite(500, u"boom"_s);
    QVERIFY(!runTask(workspace.setArchived(workspace.sessions().first(), true)));
    QCOMPARE(workspace.archiveRevision(), 4);
    QVERIFY(workspace.error());
}

void AgentWorkspaceTest::rename()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    fixture.refresh();
    workspace.setError(u"older"_s);
    runTask(workspace.renameSession(workspace.sessions().first(), u"  Renamed "_s));
    QCOMPARE(workspace.sessions().first().title, u"  Renamed "_s);
    QCOMPARE(fixture.sim.sim->data().session(u"s2"_s)->title, u"  Renamed "_s);
    QCOMPARE(workspace.error(), std::optional(u"older"_s)); // a rename never clears it

    // A chat that is not listed changes on the server only.
    const VoderiSession unlisted = workspace.sessions().last();
    workspace.setSessions({workspace.sessions().first()});
    runTask(workspace.renameSession(unlisted, u"Elsewhere"_s));
    QCOMPARE(fixture.sim.sim->data().session(u"s1"_s)->title, u"Elsewhere"_s);
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s2"_s}));
}

void AgentWorkspaceTest::busyChatsAreKept()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    fixture.refresh();
    fixture.sim.sim->data().scenarios = JSONArray{JSONValue::parse(R"({"steps":[
        {"event":{"type":"status.update","payload":{"text":"Holding"}}},
        {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})")};
    workspace.conversation(u"s1"_s);
    Conversation *running = workspace.selectedConversation();
    // A chat sends once it knows the session's activity.
    running->startObservingSession();
    QVERIFY(spinUntil([&] { return running->activity() && !running->isLoading(); }));
    running->setDraft(u"Keep going"_s);
    running->submit();
    QVERIFY(spinUntil([&] { return running->isBusy() && running->hasTask(); }));
    QCOMPARE(workspace.runningConversations(), QList<Conversation *>({running}));
    const VoderiSession chat = workspace.sessions().last();
    QCOMPARE(chat.id, u"s1"_s);

    runTask(workspace.deleteSession(chat));
    QCOMPARE(workspace.error(), std::optional(u"Stop this conversation’s response before deleting it."_s));
    QVERIFY(!runTask(workspace.setArchived(chat, true)));
    QCOMPARE(workspace.error(), std::optional(u"Stop this conversation’s response before archiving it."_s));
    QVERIFY(!runTask(workspace.setArchived(chat, false)));
    QCOMPARE(workspace.archiveRevision(), 0);
    QCOMPARE(fixture.sessionIDs(), QStringList({u"s2"_s, u"s1"_s}));
    QCOMPARE(fixture.sim.sim->requestCount("DELETE", "/api/sessions/s1"), 0);
    runTask(workspace.renameSession(chat, u"Still renamable"_s)); // renaming is allowed at any time
    QCOMPARE(workspace.sessions().last().title, u"Still renamable"_s);

    // A bot that is no longer listed has its running turns cancelled.
    workspace.cancelConversationTasks();
    QVERIFY(!running->hasTask());
}

void AgentWorkspaceTest::botChatPreview()
{
    AgentFixture fixture;
    AgentWorkspace &workspace = *fixture.workspace;
    const auto botChat = runTask(workspace.loadBotChat());
    QVERIFY(botChat);

    // The open bot chat's newest message reaches the bot chat and its row.
    Conversation *conversation = workspace.existingConversation(botChat->id);
    conversation->setMessages({ChatMessage(
        u"a"_s, u"assistant"_s, u"Hello there"_s, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {})});
    workspace.updatePreview(conversation);
    QCOMPARE(workspace.botChat()->preview, u"Hello there"_s);
    QCOMPARE(workspace.sessions().first().preview, u"Hello there"_s);
    QVERIFY(workspace.previews().contains(botChat->id));

    // Not a row: only the bot chat changes.
    workspace.setSessions({});
    conversation->setMessages({});
    workspace.updatePreview(conversation);
    QCOMPARE(workspace.botChat()->preview, QString());

    // A refresh that overtook a retirement is dropped; a bot without a bot chat clears it.
    AgentWorkspace other(workspace.profile(), fixture.sim.server());
    other.setBotChat(VoderiSession::fromJson(JSONObject{{u"id"_s, u"kept"_s}}));
    SimGateway &gateway = fixture.sim.sim->gateway();
    const SimMethod list = gateway.methodFor(u"session.list"_s);
    gateway.setMethod(u"session.list"_s, [list](const SimRequest &request, SimGatewayConnection &connection) {
        return list(request, connection).after(200ms);
    });
    StartedTask<void> overtaken(other.refreshBotChatPreview(CancellationToken()));
    other.retireConversation(u"elsewhere"_s);
    overtaken.result();
    QCOMPARE(other.botChat()->id, u"kept"_s);
    AgentWorkspace writer(AgentProfile(u"writer"_s, std::nullopt, std::nullopt), fixture.sim.server());
    writer.setBotChat(VoderiSession::fromJson(JSONObject{{u"id"_s, u"gone"_s}}));
    writer.setBotChatPreviewError(u"older"_s);
    runTask(writer.refreshBotChatPreview(CancellationToken()));
    QVERIFY(!writer.botChat());
    QVERIFY(!writer.botChatPreviewError());
}

void AgentWorkspaceTest::previewWorkspace()
{
    std::unique_ptr<AgentWorkspace> workspace(
        AgentWorkspace::preview(AgentProfile(u"developer"_s, u"Developer"_s, std::nullopt, u"terminal"_s)));
    QVERIFY(workspace->isPreview());
    QCOMPARE(workspace->sessions().size(), 3);
    // One sample archived chat, with its conversation for the archived reader.
    QCOMPARE(workspace->archivedSessions().size(), 1);
    QVERIFY(workspace->existingConversation(workspace->archivedSessions().first().id));
    QCOMPARE(workspace->botChat()->id, u"preview-0"_s);
    const QString greeting = workspace->existingConversation(u"preview-0"_s)->messages().last().content;
    QVERIFY(greeting.contains(u"This is your **Developer** agent’s space."_s));
    QCOMPARE(workspace->botChat()->preview,
        ChatMessage::latestPreview(workspace->existingConversation(u"preview-0"_s)->messages()));

    runTask(workspace->refresh(false, false, false, CancellationToken()));
    QVERIFY(!workspace->isLoading());
    QCOMPARE(workspace->nextOffset(), 0);

    // Edits change the local lists only.
    QVERIFY(runTask(workspace->setArchived(workspace->sessions().at(1), true)));
    runTask(workspace->renameSession(workspace->sessions().first(), u"Renamed"_s));
    runTask(workspace->deleteSession(workspace->sessions().last()));
    QCOMPARE(workspace->sessions().size(), 1);
    QCOMPARE(workspace->sessions().first().title, u"Renamed"_s);
    QCOMPARE(workspace->archivedSessions().size(), 2);
    const auto created = runTask(workspace->createSession(false));
    QVERIFY(created);
    QCOMPARE(workspace->sessions().first().title, u"New chat"_s);

    // With every chat gone, the bot's own chat is made anew, dated now.
    while (!workspace->sessions().isEmpty())
        runTask(workspace->deleteSession(workspace->sessions().first()));
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const auto botChat = runTask(workspace->loadBotChat());
    QVERIFY(botChat);
    QCOMPARE(botChat->title, u"Bot Chat"_s);
    QVERIFY(botChat->updatedAt >= before && botChat->updatedAt <= QDateTime::currentDateTimeUtc());
}

void AgentWorkspaceTest::destroyedWhileLoading()
{
    AgentFixture fixture;
    fixture.addChats(5);
    fixture.delayNextList(200);
    StartedTask<void> load(fixture.workspace->refresh(false, false, false, CancellationToken()));
    StartedTask<std::optional<QString>> create(fixture.workspace->createSession(true));
    fixture.workspace.reset();
    load.result();
    QCOMPARE(create.result(), std::nullopt);
    // The delayed reply still arrives; nothing is left to apply it to.
    QTest::qWait(300);
}

QTEST_GUILESS_MAIN(AgentWorkspaceTest)
#include "tst_agentworkspace.moc"
