#include "AgentWorkspace.h"
#include "AppFixture.h"
#include "Conversation.h"

#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The application model on one saved simulator connection whose bots (coder, writer) are read.
struct NavigationFixture : AppFixture
{
    ServerWorkspace *server = nullptr;

    NavigationFixture()
    {
        addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
        start();
        server = loadedServer();
    }

    AgentWorkspace *bot(const QString &profileID) const { return server->workspace(profileID); }

    // The gateway's chat creation answers only after the delay.
    void delayCreation(std::chrono::milliseconds delay)
    {
        SimGateway &gateway = sim.sim->gateway();
        const SimMethod create = gateway.methodFor(u"session.create"_s);
        gateway.setMethod(
            u"session.create"_s, [create, delay](const SimRequest &request, SimGatewayConnection &connection) {
                return create(request, connection).after(delay);
            });
    }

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
};

void NavigationTest::openConversation()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    QUuid token = model.navigationRequest();
    model.openConversation(u"s1"_s, u"nobody"_s);
    QCOMPARE(model.navigationRequest(), token);
    QCOMPARE(model.tab(), AppTab::bots);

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
    QCOMPARE(fixture.server->chatPath().size(), 1);
}

void NavigationTest::abandonedNewChatKeepsTheChat()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    fixture.delayCreation(200ms);
    StartedTask<void> navigation(model.startNewChat(CancellationToken()));
    QVERIFY(fixture.bot(u"coder"_s)->isCreating());
    model.setTab(AppTab::jobs);
    navigation.result();

    QCOMPARE(model.tab(), AppTab::jobs);
    QVERIFY(fixture.server->chatPath().isEmpty());
    AgentWorkspace *coder = fixture.bot(u"coder"_s);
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
    QVERIFY(fixture.server->chatPath().isEmpty());
    QCOMPARE(model.tab(), AppTab::bots);
    QCOMPARE(fixture.bot(u"coder"_s)->sessions().size(), 1);
    QVERIFY(fixture.bot(u"coder"_s)->selectedConversation());

    // Undisturbed, it opens the new chat.
    runTask(model.startNewChat(CancellationToken()));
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
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"writer"_s));
    model.setTab(AppTab::chats);
    abandoned.result();
    QVERIFY(fixture.server->botChatPath().isEmpty());
    QVERIFY(fixture.bot(u"writer"_s)->botChat());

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
    QVERIFY(origin && origin->canSwitchBot());
    origin->setDraft(u"hello"_s);

    runTask(model.switchBot(u"coder"_s, origin, CancellationToken())); // its own bot
    QCOMPARE(fixture.bot(u"coder"_s)->sessions().size(), 1);

    runTask(model.switchBot(u"writer"_s, origin, CancellationToken()));
    AgentWorkspace *writer = fixture.bot(u"writer"_s);
    QCOMPARE(writer->sessions().size(), 1);
    Conversation *moved = writer->selectedConversation();
    QVERIFY(moved && moved != origin);
    QCOMPARE(moved->draft(), u"hello"_s);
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
    fixture.delayCreation(200ms);

    StartedTask<void> switching(model.switchBot(u"writer"_s, origin, CancellationToken()));
    QVERIFY(origin->isSwitchingBot());
    runTask(model.switchBot(u"writer"_s, origin, CancellationToken())); // one switch at a time
    model.setTab(AppTab::bots);
    switching.result();
    QVERIFY(!origin->isSwitchingBot());
    QCOMPARE(origin->draft(), u"keep me"_s);
    QCOMPARE(fixture.bot(u"writer"_s)->sessions().size(), 1); // the created chat stays
    QCOMPARE(fixture.server->selectedProfileID(), std::optional(u"coder"_s));

    // No chat created: the workspace's message reaches the conversation.
    model.setTab(AppTab::chats);
    fixture.failCreation();
    runTask(model.switchBot(u"writer"_s, origin, CancellationToken()));
    QVERIFY(origin->error());
    QCOMPARE(origin->error(), fixture.bot(u"writer"_s)->error());
}

void NavigationTest::newChatFromConversation()
{
    NavigationFixture fixture;
    AppModel &model = *fixture.model;
    AgentWorkspace *coder = fixture.bot(u"coder"_s);
    coder->conversation(u"s1"_s);
    Conversation *open = coder->selectedConversation();

    // A conversation of another server changes nothing.
    Conversation foreign(u"s1"_s, VoderiClient(coder->profile(), fixture.sim.server()), false, std::nullopt, false);
    const QUuid token = model.navigationRequest();
    runTask(model.startNewChatFromConversation(&foreign, CancellationToken()));
    QCOMPARE(model.navigationRequest(), token);
    QVERIFY(coder->sessions().isEmpty());

    runTask(model.startNewChatFromConversation(open, CancellationToken()));
    QCOMPARE(coder->sessions().size(), 1);
    QCOMPARE(fixture.server->chatPath(), QList<ConversationRoute>({{u"coder"_s, coder->sessions().first().id}}));

    fixture.failCreation();
    runTask(model.startNewChatFromConversation(open, CancellationToken()));
    QVERIFY(open->error());
    QCOMPARE(open->error(), coder->error());
}

QTEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
