/*
 * Connects the sheet to one conversation at a time: its preview and error signals call
 * storeChanged(), while the lookups read that conversation's two hashes by attachment id. Without
 * a conversation the lookups find nothing and loading does nothing.
 */
#include "lists/ConversationAttachmentSheet.h"

#include "conversation/Conversation.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

Conversation *ConversationAttachmentSheet::conversation() const
{
    return m_conversation;
}

void ConversationAttachmentSheet::setConversation(Conversation *conversation)
{
    if (conversation == m_conversation)
        return;
    // Must come before the switch, or the previous conversation would go on triggering
    // storeChanged().
    disconnectAll(m_connections);
    m_conversation = conversation;
    if (conversation) {
        m_connections = {
            connect(conversation, &Conversation::attachmentPreviewsChanged, this,
                &ConversationAttachmentSheet::storeChanged),
            connect(
                conversation, &Conversation::attachmentErrorsChanged, this, &ConversationAttachmentSheet::storeChanged),
        };
    }
    // Also runs when the conversation is cleared, since both lookups then give different answers.
    storeChanged();
    Q_EMIT conversationChanged();
}

std::optional<QByteArray> ConversationAttachmentSheet::fetchedBytes(const QString &attachmentID) const
{
    if (!m_conversation)
        return std::nullopt;
    const auto found = m_conversation->attachmentPreviews().constFind(attachmentID);
    // A missing entry is no value, while fetched bytes of length zero are returned as present.
    if (found == m_conversation->attachmentPreviews().cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> ConversationAttachmentSheet::failure(const QString &attachmentID) const
{
    if (!m_conversation)
        return std::nullopt;
    const auto found = m_conversation->attachmentErrors().constFind(attachmentID);
    if (found == m_conversation->attachmentErrors().cend())
        return std::nullopt;
    return *found;
}

void ConversationAttachmentSheet::load(const MessageAttachment &attachment, bool retry)
{
    if (m_conversation)
        runDetached(m_conversation->loadAttachmentPreview(attachment, retry));
}
