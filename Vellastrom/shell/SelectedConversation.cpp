/*
 * Follows a chain from server to selected workspace to selected conversation, and reads again what
 * lies below a link when that link changes. setServer leads to watchWorkspace, that to
 * watchConversation and that to updateTitle; each stage drops the connections of the object it
 * leaves before it makes new ones. Signals of the open conversation flow the other way, into the
 * workspace's list.
 */
#include "shell/SelectedConversation.h"

#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "model/SessionListModel.h"
#include "support/ModelConnections.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

SelectedConversation::SelectedConversation(QObject *parent)
    : QObject(parent)
{ }

SelectedConversation::~SelectedConversation() = default;

void SelectedConversation::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnect(m_serverConnection);
    m_server = server;
    if (m_server)
        m_serverConnection = connect(
            m_server, &ServerWorkspace::selectedWorkspaceChanged, this, &SelectedConversation::watchWorkspace);
    Q_EMIT serverChanged();
    watchWorkspace();
}

Conversation *SelectedConversation::conversation() const
{
    return m_conversation;
}

AgentWorkspace *SelectedConversation::workspace() const
{
    // The workspace as of the last conversationChanged, not the one being watched, so that it
    // belongs to the conversation it is read with.
    return m_conversation ? m_shownWorkspace.data() : nullptr;
}

QString SelectedConversation::identity() const
{
    if (!m_conversation || !m_workspace || !m_server)
        return {};
    return uuidText(m_server->connection().id) + u'-' + m_workspace->profileID() + u'-' + m_conversation->id();
}

void SelectedConversation::watchWorkspace()
{
    disconnectAll(m_workspaceConnections);
    m_workspace = m_server ? m_server->selectedWorkspace() : nullptr;
    if (m_workspace) {
        const SessionListModel *sessions = m_workspace->sessionList();
        // The list can gain or rename the open chat while the conversation stays the same, so its
        // changes lead straight to the title.
        m_workspaceConnections = connectToChanges(sessions, this, [this] { updateTitle(); });
        m_workspaceConnections << connect(
            m_workspace, &AgentWorkspace::selectedConversationChanged, this, &SelectedConversation::watchConversation);
    }
    // Called directly, because the selection a new workspace already has sends no signal.
    watchConversation();
}

void SelectedConversation::watchConversation()
{
    Conversation *conversation = m_workspace ? m_workspace->selectedConversation() : nullptr;
    // Another bot may hold the same session id: the key changes with the bot too.
    if (conversation != m_conversation || m_workspace != m_shownWorkspace) {
        disconnectAll(m_conversationConnections);
        m_conversation = conversation;
        m_shownWorkspace = m_workspace;
        if (m_conversation) {
            m_conversationConnections << connect(m_conversation, &Conversation::messagesChanged, this,
                &SelectedConversation::conversationMessagesChanged)
                                      << connect(m_conversation, &Conversation::isSendingChanged, this,
                                             &SelectedConversation::conversationSendingChanged);
        }
        Q_EMIT conversationChanged();
    }
    updateTitle();
}

void SelectedConversation::updateTitle()
{
    QString title;
    if (m_conversation && m_workspace) {
        // Stands when no loaded session has the conversation's id; without a conversation the
        // title stays empty.
        title = tr("New chat");
        for (const VoderiSession &session : m_workspace->sessions()) {
            if (session.id == m_conversation->id()) {
                title = session.title;
                break;
            }
        }
    }
    // A list change that leaves this chat's title alone emits nothing.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void SelectedConversation::conversationMessagesChanged()
{
    if (m_workspace && m_conversation)
        m_workspace->updatePreview(m_conversation);
}

// Runs when a send starts and when it ends; the start, with isSending true, is passed over.
void SelectedConversation::conversationSendingChanged()
{
    // After each turn the list shows the server's own titles and times for the bot's chats.
    if (m_workspace && m_conversation && !m_conversation->isSending())
        m_workspace->refresh(false, true, false);
}
