/*
 * Resolves the last route of the server's bot chat path to a workspace and an existing
 * conversation, and resolves it again whenever the path or the workspaces change. follow() is the
 * one place that replaces this state and its connections. The conversation's own signals then lead
 * to preview updates in the workspace.
 */
#include "shell/BotChatDestination.h"

#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "support/ModelConnections.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

BotChatDestination::BotChatDestination(QObject *parent)
    : QObject(parent)
{ }

BotChatDestination::~BotChatDestination() = default;

void BotChatDestination::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnectAll(m_serverConnections);
    m_server = server;
    if (m_server) {
        m_serverConnections << connect(
            m_server, &ServerWorkspace::botChatPathChanged, this, &BotChatDestination::follow)
                            << connect(
                                   m_server, &ServerWorkspace::workspacesChanged, this, &BotChatDestination::follow);
    }
    Q_EMIT serverChanged();
    follow();
}

AgentWorkspace *BotChatDestination::workspace() const
{
    // follow() may have found the bot but no conversation; the workspace is then held inside but
    // not given out, so views see both or neither.
    return m_conversation ? m_workspace.data() : nullptr;
}

QString BotChatDestination::identity() const
{
    if (!m_conversation || !m_workspace || !m_server)
        return {};
    return uuidText(m_server->connection().id) + u'-' + m_workspace->profileID() + u'-' + m_sessionID;
}

void BotChatDestination::follow()
{
    const bool hasRoute = m_server && !m_server->botChatPath().isEmpty();
    AgentWorkspace *workspace = nullptr;
    Conversation *conversation = nullptr;
    QString sessionID;
    if (hasRoute) {
        // Only the last route of the path counts; the ones before it are ignored.
        const ConversationRoute route = m_server->botChatPath().constLast();
        workspace = m_server->workspace(route.profileID);
        conversation = workspace ? workspace->existingConversation(route.sessionID) : nullptr;
        sessionID = route.sessionID;
    }
    // The session id is compared as well: moving between two chats that both lack a conversation
    // leaves the pointers equal, yet it is a change of route.
    if (hasRoute == m_hasRoute && workspace == m_workspace && conversation == m_conversation
        && sessionID == m_sessionID)
        return;
    // The old conversation is let go before the pointers change, so that a chat no longer shown
    // stops feeding a card.
    disconnectAll(m_conversationConnections);
    m_hasRoute = hasRoute;
    m_workspace = workspace;
    m_conversation = conversation;
    m_sessionID = sessionID;
    if (m_conversation) {
        m_conversationConnections << connect(
            m_conversation, &Conversation::messagesChanged, this, &BotChatDestination::messagesChanged)
                                  << connect(m_conversation, &Conversation::isSendingChanged, this,
                                         &BotChatDestination::sendingChanged);
    }
    Q_EMIT conversationChanged();
}

void BotChatDestination::messagesChanged()
{
    // Both pointers are QPointers and turn null when their objects are destroyed, which can happen
    // before follow() runs again.
    if (m_workspace && m_conversation)
        m_workspace->updatePreview(m_conversation);
}

void BotChatDestination::sendingChanged()
{
    // The read outlives the chat screen: the card shows the server's preview after each reply.
    if (m_workspace && m_conversation && !m_conversation->isSending())
        m_workspace->refreshBotChatPreview();
}
