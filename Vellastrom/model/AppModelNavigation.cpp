// Taking the workspace window to a chat or a bot in one step. An operation that waits for the
// server goes on afterwards only while the navigation token is still its own (a later
// navigation of any kind replaces it) and the window still shows what it showed.
#include "model/AppModel.h"

#include "companion/CompanionModel.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"

// Does nothing when no server is current or the server has no workspace for the profile. The other
// operations that end in a chat on the chats tab finish through here, after their own checks.
void AppModel::openConversation(const QString &sessionID, const QString &profileID)
{
    ServerWorkspace *server = currentServer();
    AgentWorkspace *workspace = server ? server->workspace(profileID) : nullptr;
    if (!workspace)
        return;
    // From here on an operation still waiting no longer finds its own request. Callers must
    // therefore compare their request before they call this method, not after.
    renewNavigationRequest();
    setComposingChat(false);
    workspace->conversation(sessionID);
    selectProfile(profileID);
    // The path is replaced by a single route, so whatever was stacked on it is dropped.
    server->setChatPath({ConversationRoute{profileID, sessionID}});
    setTab(AppTab::chats);
}

// Selects the bot at once and fills in its chat when that has loaded. The parameters are taken by
// value because the coroutine goes on after the caller's arguments may be gone.
QCoro::Task<void> AppModel::openBotChat(QString profileID, CancellationToken token)
{
    const QPointer<ServerWorkspace> server = currentServer();
    AgentWorkspace *workspace = server ? server->workspace(profileID) : nullptr;
    if (!workspace)
        co_return;
    // This copy lives in the coroutine, so it can be tested after the wait without reading a
    // member. The members are read only past that test.
    const CancellationToken alive = m_lifetime.token();
    const QUuid request = QUuid::createUuid();
    const std::optional<QUuid> connectionID = m_selectedConnectionID;
    selectProfile(profileID);
    // Stored after selectProfile(), so this request is the one in force when the wait begins,
    // whatever that call does to the token.
    m_navigationRequest = request;

    const std::optional<VoderiSession> botChat = co_await workspace->loadBotChat();
    if (alive.isCancelled() || token.isCancelled() || !botChat)
        co_return;
    // Away from the bots tab the loaded chat is not put on the path, even if nothing else changed.
    // The QPointer is tested before use since the server may have been destroyed during the wait.
    if (m_navigationRequest != request || m_selectedConnectionID != connectionID || !server || currentServer() != server
        || server->selectedProfileID() != profileID || m_tab != AppTab::bots)
        co_return;
    server->setBotChatPath({ConversationRoute{profileID, botChat->id}});
}

void AppModel::openBotChat(const QString &profileID)
{
    runDetached(openBotChat(profileID, CancellationToken()));
}

QCoro::Task<void> AppModel::startNewChat(CancellationToken token)
{
    const QPointer<ServerWorkspace> server = currentServer();
    AgentWorkspace *workspace = server ? server->selectedWorkspace() : nullptr;
    if (!workspace)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const QUuid request = QUuid::createUuid();
    m_navigationRequest = request;
    // Tab and bot are remembered as they were at the start. If either differs after the wait, the
    // created session is not opened.
    const AppTab tab = m_tab;
    const QString profileID = workspace->profile().id;

    const std::optional<QString> sessionID = co_await workspace->createSession(true);
    if (alive.isCancelled() || token.isCancelled() || !sessionID)
        co_return;
    if (m_navigationRequest != request || !server || currentServer() != server
        || server->selectedProfileID() != profileID || m_tab != tab)
        co_return;
    openConversation(*sessionID, profileID);
}

void AppModel::startNewChat()
{
    runDetached(startNewChat(CancellationToken()));
}

// Starts a chat with the bot of the given conversation, which need not be the selected one. Unlike
// startNewChat(), a change of tab or bot alone is not checked here, and a failure is shown in the
// conversation it came from.
QCoro::Task<void> AppModel::startNewChatFromConversation(Conversation *conversation, CancellationToken token)
{
    const QPointer<Conversation> origin = conversation;
    const QPointer<ServerWorkspace> server = currentServer();
    // The profile id is looked up in the current server below, so a conversation of another server
    // is refused: the same id there could mean a different bot.
    if (!origin || !server || origin->client().server() != server->client())
        co_return;
    const QString profileID = origin->client().profile().id;
    const QPointer<AgentWorkspace> workspace = server->workspace(profileID);
    if (!workspace || origin->isBusy())
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const QUuid request = QUuid::createUuid();
    m_navigationRequest = request;

    const std::optional<QString> sessionID = co_await workspace->createSession(false);
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    if (sessionID && m_navigationRequest == request && server && currentServer() == server) {
        openConversation(*sessionID, profileID);
        co_return;
    }
    // The creation's failure, or nothing when it succeeded but was overtaken.
    if (origin && workspace)
        origin->setError(workspace->error());
}

void AppModel::startNewChatFromConversation(Conversation *conversation)
{
    runDetached(startNewChatFromConversation(conversation, CancellationToken()));
}

// Creates a chat with another bot and carries the unsent draft and attachments over to it,
// provided the original conversation is still the one on screen.
QCoro::Task<void> AppModel::switchBot(QString profileID, Conversation *conversation, CancellationToken token)
{
    const QPointer<Conversation> origin = conversation;
    const QPointer<ServerWorkspace> server = currentServer();
    const QPointer<AgentWorkspace> target = server ? server->workspace(profileID) : nullptr;
    if (!origin || !target || profileID == origin->client().profile().id || !origin->canSwitchBot()
        || origin->isSwitchingBot())
        co_return;
    const CancellationToken alive = m_lifetime.token();
    // Raised before the wait, so a second call for the same conversation returns at the check
    // above.
    origin->setSwitchingBot(true);

    const std::optional<QString> sessionID = co_await target->createSession(false);
    // The caller's token is left out of this test on purpose of order: a cancelled call must still
    // reach the end, where the switching flag is lowered.
    if (alive.isCancelled() || !origin)
        co_return;
    if (!sessionID) {
        // No navigation request is stored for a switch. That the origin is still the selected
        // conversation on the chats tab takes its place in the condition below.
        origin->setError(target ? target->error() : std::nullopt);
    } else if (!token.isCancelled() && server && currentServer() == server && m_tab == AppTab::chats
        && origin->canSwitchBot() && server->selectedWorkspace()
        && server->selectedWorkspace()->selectedConversation() == origin && target
        && target->existingConversation(*sessionID)) {
        // The composer moves to the new chat; nothing else does.
        Conversation *moved = target->existingConversation(*sessionID);
        // Both values are copied before the origin is cleared; the other way round, empty ones
        // would be moved.
        moved->setDraft(origin->draft());
        moved->setAttachments(origin->attachments());
        origin->setDraft(QString());
        origin->setAttachments({});
        openConversation(*sessionID, profileID);
    }
    origin->setSwitchingBot(false);
}

void AppModel::switchBot(const QString &profileID, Conversation *conversation)
{
    runDetached(switchBot(profileID, conversation, CancellationToken()));
}

// Goes from the destination's device id to a server, confirms it by the server id, then makes sure
// the bot is known before opening the chat. A step that finds no match ends the operation
// silently.
QCoro::Task<void> AppModel::openPushDestination(PushDestination destination, CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    const QUuid request = QUuid::createUuid();
    // Taken before the first wait, so a navigation made while the servers are still loading wins
    // over this one.
    m_navigationRequest = request;
    // Leaving the preview also starts the load of the saved connections, so it has to come before
    // the wait for them.
    if (m_isPreview)
        exitPreview();
    // A click may start the application: its servers are known once the saved ones have loaded.
    co_await loaded();
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    // Each connection has its own device id toward its companion.
    QPointer<ServerWorkspace> server;
    for (ServerWorkspace *candidate : std::as_const(m_servers)) {
        if (candidate->companion()->deviceID() == destination.deviceID) {
            server = candidate;
            break;
        }
    }
    if (!server)
        co_return;
    const auto client = server->client();
    // The device id only picks the candidate. The companion must also report the expected server
    // id, and the failure is tested first because the value is read only without one.
    Attempt<CompanionCapabilities> capabilities = co_await attempt(client->companionCapabilities(token));
    if (alive.isCancelled() || token.isCancelled() || capabilities.failure
        || capabilities.value->serverID != destination.serverID || !server)
        co_return;
    // The bot may not be in the list held here yet, so the list is refreshed once. If the bot is
    // still missing, the check below gives up.
    if (!server->workspace(destination.profileID)) {
        co_await server->refreshProfiles(false, token);
        if (alive.isCancelled() || token.isCancelled())
            co_return;
    }
    // The server must still be registered under its connection id; for an id no longer there,
    // value() gives a null pointer, which does not match.
    if (m_navigationRequest != request || !server || m_servers.value(server->connection().id) != server
        || !server->workspace(destination.profileID))
        co_return;
    // Has to come first, as openConversation() looks up the profile in the current server.
    selectConnection(server->connection().id);
    openConversation(destination.sessionID, destination.profileID);
}

// Both companion ids must match before the tab is looked at. The jobs and more tabs never count as
// showing a destination.
bool AppModel::isShowingDestination(const PushDestination &destination) const
{
    const ServerWorkspace *server = currentServer();
    if (!server || server->companion()->deviceID() != destination.deviceID
        || server->companion()->serverID() != destination.serverID)
        return false;
    if (m_tab == AppTab::chats) {
        const AgentWorkspace *workspace = server->selectedWorkspace();
        return server->selectedProfileID() == destination.profileID && workspace
            && workspace->selectedSessionID() == destination.sessionID;
    }
    if (m_tab == AppTab::bots && !server->botChatPath().isEmpty()) {
        // Only the end of the path counts: with routes A and B on it, a destination equal to A
        // gives false. last() needs a list that is not empty, hence the test above.
        const ConversationRoute &shown = server->botChatPath().last();
        return shown.profileID == destination.profileID && shown.sessionID == destination.sessionID;
    }
    return false;
}
