// The sample workspace of preview mode.
#include "model/AgentWorkspace.h"

#include "conversation/Conversation.h"
#include "model/PreviewSamples.h"

using namespace Qt::StringLiterals;

// Builds a workspace from sample data: the listed chats and one archived chat get conversations
// filled with sample messages, then the first listed chat becomes the bot chat.
AgentWorkspace *AgentWorkspace::preview(AgentProfile profile, QObject *parent)
{
    // A client of its own that is never asked to send anything.
    auto server = DashboardServer::create(PreviewSamples::connection(u"Preview"_s), ServerCredentials());
    auto *workspace = new AgentWorkspace(profile, std::move(server), true, parent);
    const QList<VoderiSession> chats = PreviewSamples::chats(profile);
    workspace->setSessions(chats);
    for (const VoderiSession &chat : chats) {
        Conversation *conversation = workspace->createConversation(chat.id, std::nullopt, false);
        conversation->setMessages(PreviewSamples::messages(chat, profile));
    }
    const VoderiSession archived = PreviewSamples::archivedChat(profile);
    workspace->setArchivedSessions({archived});
    workspace->createConversation(archived.id, std::nullopt, false)
        ->setMessages(PreviewSamples::archivedMessages(profile));
    // The sample list must not be empty. The first chat's conversation has to be in the map and
    // filled by now: value() would give null for an unknown ID, and the preview is taken from its
    // messages.
    VoderiSession botChat = chats.first();
    botChat.preview = ChatMessage::latestPreview(workspace->m_conversations.value(botChat.id)->messages());
    workspace->setBotChat(std::move(botChat));
    return workspace;
}
