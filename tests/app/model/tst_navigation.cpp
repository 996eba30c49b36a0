/*
 * Drives the application model through chat navigation against a simulated gateway and checks what
 * it leaves behind: the tab, the selected bot, the two chat paths and the workspaces' chats. Each
 * test builds its own fixture, which starts the model on one saved connection and can make the
 * gateway's chat creation slow or refuse it. The overtaking tests start a navigation, change the
 * tab or start another while the reply is pending, then wait for the first to end. An overtaken
 * navigation keeps the chat it created but leaves tab and path alone. The push tests feed in
 * destinations and ask whether the chat is on screen.
 */
#include "AppFixture.h"
#include "SimCompanion.h"
#include "companion/CompanionModel.h"
#include "companion/PushNotifications.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"

#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The application model on one saved simulator connection whose bots (coder, writer) are read.
struct NavigationFixture : AppFixture
{
    // Taken once in the constructor and not updated when the model changes servers, which is why
    // the preview test asks the model for currentServer() instead.
    ServerWorkspace *server = nullptr;

    // The order matters: the connection is saved before the model starts, and the server is
    // fetched only once it has loaded.
    NavigationFixture()
    {
        addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
        start();
        server = loadedServer();
    }

    // Looked up anew on each call, so a test sees the workspaces as they stand after a refresh.
    AgentWorkspace *bot(const QString &profileID) const { return server->workspace(profileID); }

    // The gateway's chat creation answers only after the delay.
    void delayCreation(std::chrono::milliseconds delay)
    {
        SimGateway &gateway = sim.sim->gateway();
        // The present handler is fetched before it is replaced and captured by value, since the
        // wrapper outlives this call. Fetched inside the wrapper, it would be the wrapper itself
        // and recurse.
        const SimMethod create = gateway.methodFor(u"session.create"_s);
        gateway.setMethod(
            u"session.create"_s, [create, delay](const SimRequest &request, SimGatewayConnection &connection) {
                // The creation runs when the request arrives and only its reply waits, so the chat
                // exists on the gateway while the client still counts it as pending.
                return create(request, connection).after(delay);
            });
    }

    // A push from this server's companion for the chat.
    PushDestination destination(const QString &profileID, const QString &sessionID) const
    {
        PushDestination destination;
        // Read from the simulator and not from the client's companion model, which learns its
        // server only when it refreshes the capabilities.
        destination.serverID = *parseUuidText(sim.sim->companion().capabilities()[u"server_id"].string().value());
        destination.deviceID = server->companion()->deviceID();
        destination.profileID = profileID;
        destination.sessionID = sessionID;
        return destination;
    }

    // Holds for every later creation of this fixture and also replaces a delay set earlier.
    void failCreation()
    {
        sim.sim->gateway().setMethod(u"session.create"_s,
            [](const SimRequest &, SimGatewayConnection &) { return SimReply::failure(-32000, u"full"_s); });
    }
};

} // namespace

// Navigation of the application model against voderi-sim with delayed replies: the token that
// abandons an overtaken navigation, new chats, bot chats and moving a new chat to another bot.
class NavigationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the model left to the event loop (closing connections, deletions) runs out.
    void cleanup() { QTest::qWait(50); }
    void openConversation();
    void abandonedNewChatKeepsTheChat();
    void secondNewChatOvertakesTheFirst();
    void openBotChat();
    void switchBotMovesTheDraft();
    void abandonedSwitchKeepsTheDraft();
    void newChatFromConversation();
    void pushDestination();
    void pushDestinationLeavesPreview();
    void pushHooks();
};

void NavigationTest::openConversation()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    // The token tells whether a navigation began: a refused one must leave it as it was, an
    // accepted one must change it.
    QUuid token = model.navigationRequest();
    model.openConversation(u"s1"_s, u"nobody"_s);
    QCOMPARE(model.navigationRequest(), token);
    QCOMPARE(model.tab(), AppTab::bots);

    // Set beforehand so that the check below can see the opened chat end the composing.
    model.setComposingChat(true);
    model.openConversation(u"s1"_s, u"writer"_s);
    QVERIFY(model.navigationRequest() != token);
    QVERIFY(!model.isComposingChat());
    QCOMPARE(model.tab(), AppTab::chats);
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"writer"_s));
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"writer"_s, u"s1"_s}}));
    QVERIFY(fixture.bot(u"writer"_s)->selectedConversation());

    // Already on the chat: the path is replaced all the same.
    fixture.server->setChatPath({{u"writer"_s, u"s1"_s}, {u"writer"_s, u"x"_s}});
    model.openConversation(u"s1"_s, u"writer"_s);
    // The route to x lay above s1 and is gone: two entries become one.
    QCOMPARE(fixture.server->chatPath().size(), 1);
}

void NavigationTest::abandonedNewChatKeepsTheChat()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    fixture.delayCreation(200ms);
    // StartedTask runs the navigation up to its first wait and returns, so the creation is already
    // under way on the next line.
    StartedTask<void> navigation(model.startNewChat(CancellationToken()));
    QVERIFY(fixture.bot(u"coder"_s)->isCreating());
    // The tab changes well within the 200 ms, which gives the navigation up. Its result is still
    // awaited, so the checks below see the state after the late reply.
    model.setTab(AppTab::jobs);
    navigation.result();

    QCOMPARE(model.tab(), AppTab::jobs);
    QVERIFY(fixture.server->chatPath().isEmpty());
    AgentWorkspace *coder = fixture.bot(u"coder"_s);
    // Giving up concerns only what is shown: the chat was created, so the workspace lists and
    // selects it.
    QCOMPARE(coder->sessions().size(), 1);
    QCOMPARE(coder->selectedSessionID(), std::optional(coder->sessions().first().id));
    QVERIFY(coder->selectedConversation());
}

void NavigationTest::secondNewChatOvertakesTheFirst()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    fixture.delayCreation(200ms);
    StartedTask<void> first(model.startNewChat(CancellationToken()));
    runTask(model.startNewChat(CancellationToken())); // a creation runs: it ends at once
    first.result();
    // Neither call opens a chat: the second has overtaken the first and has created none of its
    // own.
    QVERIFY(fixture.server->chatPath().isEmpty());
    QCOMPARE(model.tab(), AppTab::bots);
    // One chat from two calls: the second did not send a creation of its own.
    QCOMPARE(fixture.bot(u"coder"_s)->sessions().size(), 1);
    QVERIFY(fixture.bot(u"coder"_s)->selectedConversation());

    // Undisturbed, it opens the new chat.
    runTask(model.startNewChat(CancellationToken()));
    // The workspace now holds two chats, and the newest comes first.
    const QString created = fixture.bot(u"coder"_s)->sessions().first().id;
    QCOMPARE(model.tab(), AppTab::chats);
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"coder"_s, created}}));
}

void NavigationTest::openBotChat()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    fixture.delayCreation(200ms);
    StartedTask<void> abandoned(model.openBotChat(u"writer"_s, CancellationToken()));
    // The bot is selected at once, before the delayed reply, so this holds even for a navigation
    // given up later.
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"writer"_s));
    model.setTab(AppTab::chats);
    abandoned.result();
    QVERIFY(fixture.server->botChatPath().isEmpty());
    // As with a new chat, the bot chat is kept although it was not opened.
    QVERIFY(fixture.bot(u"writer"_s)->botChat());

    // Back to the starting tab before the undisturbed run, whose route goes to botChatPath and not
    // to chatPath.
    model.setTab(AppTab::bots);
    runTask(model.openBotChat(u"writer"_s, CancellationToken()));
    const QString botChat = fixture.bot(u"writer"_s)->botChat()->id;
    QCOMPARE(fixture.server->botChatPath(), QList<ConversationRoute>({{u"writer"_s, botChat}}));
    QCOMPARE(model.tab(), AppTab::bots);

    // Unknown bot: nothing, not even a new token.
    const QUuid token = model.navigationRequest();
    runTask(model.openBotChat(u"nobody"_s, CancellationToken()));
    QCOMPARE(model.navigationRequest(), token);
}

void NavigationTest::switchBotMovesTheDraft()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    runTask(model.startNewChat(CancellationToken()));
    Conversation *origin = fixture.bot(u"coder"_s)->selectedConversation();
    // A chat that was just created may still move to another bot, which the rest of the test
    // depends on.
    QVERIFY(origin && origin->canSwitchBot());
    origin->setDraft(u"hello"_s);

    runTask(model.switchBot(u"coder"_s, origin, CancellationToken())); // its own bot
    // Still the one chat from above: a switch to the same bot creates nothing.
    QCOMPARE(fixture.bot(u"coder"_s)->sessions().size(), 1);

    runTask(model.switchBot(u"writer"_s, origin, CancellationToken()));
    AgentWorkspace *writer = fixture.bot(u"writer"_s);
    QCOMPARE(writer->sessions().size(), 1);
    Conversation *moved = writer->selectedConversation();
    // The move does not reassign the old conversation: the other bot gets a chat of its own.
    QVERIFY(moved && moved != origin);
    QCOMPARE(moved->draft(), u"hello"_s);
    // The text is moved, not copied: leaving it in both chats would invite sending it twice.
    QCOMPARE(origin->draft(), QString());
    QVERIFY(!origin->isSwitchingBot());
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"writer"_s));
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"writer"_s, moved->id()}}));
    QCOMPARE(model.tab(), AppTab::chats);
}

void NavigationTest::abandonedSwitchKeepsTheDraft()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    runTask(model.startNewChat(CancellationToken()));
    Conversation *origin = fixture.bot(u"coder"_s)->selectedConversation();
    origin->setDraft(u"keep me"_s);
    // Installed only after the first chat exists, so just the creation made by the switch is slow.
    fixture.delayCreation(200ms);

    StartedTask<void> switching(model.switchBot(u"writer"_s, origin, CancellationToken()));
    // The mark is set before the first wait, and it is what turns the second switch away.
    QVERIFY(origin->isSwitchingBot());
    runTask(model.switchBot(u"writer"_s, origin, CancellationToken())); // one switch at a time
    model.setTab(AppTab::bots);
    switching.result();
    QVERIFY(!origin->isSwitchingBot());
    // The draft leaves its chat only when the switch completes, so giving up loses no text.
    QCOMPARE(origin->draft(), u"keep me"_s);
    // Exactly one also shows that the refused second switch created nothing.
    QCOMPARE(fixture.bot(u"writer"_s)->sessions().size(), 1); // the created chat stays
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"coder"_s));

    // No chat created: the workspace's message reaches the conversation.
    model.setTab(AppTab::chats);
    fixture.failCreation();
    runTask(model.switchBot(u"writer"_s, origin, CancellationToken()));
    QVERIFY(origin->error());
    // Compared with the workspace's own message, so the test does not depend on its wording.
    QCOMPARE(origin->error(), fixture.bot(u"writer"_s)->error());
}

void NavigationTest::newChatFromConversation()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    AgentWorkspace *coder = fixture.bot(u"coder"_s);
    // Called for its effect: it makes s1 the selected conversation, which the next line fetches.
    // The chat does not join sessions(), which is still empty further down.
    coder->conversation(u"s1"_s);
    Conversation *open = coder->selectedConversation();

    // A conversation of another server changes nothing.
    Conversation foreign(u"s1"_s, VoderiClient(coder->profile(), fixture.sim.server()), false, std::nullopt, false);
    // The foreign conversation has the same id and profile as the open one, so comparing ids would
    // accept it. The unchanged token shows that it is turned away before a navigation begins.
    const QUuid token = model.navigationRequest();
    runTask(model.startNewChatFromConversation(&foreign, CancellationToken()));
    QCOMPARE(model.navigationRequest(), token);
    QVERIFY(coder->sessions().isEmpty());

    runTask(model.startNewChatFromConversation(open, CancellationToken()));
    QCOMPARE(coder->sessions().size(), 1);
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"coder"_s, coder->sessions().first().id}}));

    fixture.failCreation();
    runTask(model.startNewChatFromConversation(open, CancellationToken()));
    // The refusal is reported in the conversation the request came from, where the user is
    // looking.
    QVERIFY(open->error());
    QCOMPARE(open->error(), coder->error());
}

void NavigationTest::pushDestination()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    const PushDestination pushed = fixture.destination(u"writer"_s, u"s1"_s);

    // Another device or another server: nothing.
    PushDestination otherDevice = pushed;
    // Each copy differs from the valid destination in one field, so a refusal can only be due to
    // that field.
    otherDevice.deviceID = QUuid::createUuid();
    runTask(model.openPushDestination(otherDevice, CancellationToken()));
    PushDestination otherServer = pushed;
    otherServer.serverID = QUuid::createUuid();
    runTask(model.openPushDestination(otherServer, CancellationToken()));
    QCOMPARE(model.tab(), AppTab::bots);

    // A bot this client has not listed yet: one profile refresh, then the chat opens.
    fixture.sim.sim->data().profiles.append(SimProfile{u"helper"_s, {}, std::nullopt});
    // Counted first, because starting the model has already read the profiles.
    const int profileReads = fixture.sim.sim->requestCount("GET", "/api/profiles");
    runTask(model.openPushDestination(fixture.destination(u"helper"_s, u"h1"_s), CancellationToken()));
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/profiles"), profileReads + 1);
    QCOMPARE(model.tab(), AppTab::chats);
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"helper"_s, u"h1"_s}}));

    runTask(model.openPushDestination(pushed, CancellationToken()));
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"writer"_s, u"s1"_s}}));

    // On screen only once the companion knows its server, and only on the tab that shows it.
    QVERIFY(!model.isShowingDestination(pushed));
    runTask(fixture.server->companion()->refreshCapabilities());
    QVERIFY(model.isShowingDestination(pushed));
    QVERIFY(!model.isShowingDestination(fixture.destination(u"writer"_s, u"s2"_s)));
    model.setTab(AppTab::jobs);
    QVERIFY(!model.isShowingDestination(pushed));
    model.setTab(AppTab::bots);
    // On the bots tab the bot chat path decides. The pushed chat is its last route, above another
    // bot's chat.
    fixture.server->setBotChatPath({{u"coder"_s, u"x"_s}, {u"writer"_s, u"s1"_s}});
    QVERIFY(model.isShowingDestination(pushed));
}

void NavigationTest::pushDestinationLeavesPreview()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    // Destination and connection id are taken before the preview starts, while fixture.server is
    // known to be the real server.
    const PushDestination pushed = fixture.destination(u"coder"_s, u"s2"_s);
    const QUuid connectionID = fixture.server->connection().id;
    model.enterPreview();
    runTask(model.openPushDestination(pushed, CancellationToken()));
    QVERIFY(!model.isPreview());
    QCOMPARE(model.selectedConnectionID(), connectionID);
    QCOMPARE(model.currentServer()->chatPath(), QList<ConversationRoute>({{u"coder"_s, u"s2"_s}}));
}

void NavigationTest::pushHooks()
{
    NavigationFixture fixture;
    // One instance for the whole process, so its hooks can outlive the model of a single test.
    PushNotifications &notifications = PushNotifications::instance();
    const PushDestination pushed = fixture.destination(u"writer"_s, u"s1"_s);
    runTask(notifications.receive(pushed));
    // The tab is awaited and not checked at once, because receive() may end before the navigation
    // does.
    QVERIFY(spinUntil([&] { return fixture.model->tab() == AppTab::chats; }));
    runTask(fixture.server->companion()->refreshCapabilities());
    QVERIFY(notifications.isOpen()(pushed));

    // The hooks hold the model weakly.
    fixture.model.reset();
    // The destination is a plain value made earlier, so it can still be passed once the model is
    // gone. The hooks must then answer false and do nothing.
    QVERIFY(!notifications.isOpen()(pushed));
    runTask(notifications.open()(pushed));
}

// Runs with an event loop but no GUI. The moc include below is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
