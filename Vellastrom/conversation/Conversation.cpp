#include "Conversation.h"

Conversation::Conversation(QString id, VoderiClient client, bool isPreview, std::optional<QString> modelName,
    bool isNewChat, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_client(std::move(client))
    , m_isPreview(isPreview)
    , m_modelName(std::move(modelName))
    , m_isNewChat(isNewChat)
{ }

Conversation::~Conversation()
{
    cancelTask();
}

void Conversation::setMessages(QList<ChatMessage> messages)
{
    m_messages = std::move(messages);
    Q_EMIT messagesChanged();
}

bool Conversation::isBusy() const
{
    return m_isSending;
}

bool Conversation::canSwitchBot() const
{
    return m_isNewChat && !m_hasSubmitted && m_messages.isEmpty() && !isBusy();
}

void Conversation::setSwitchingBot(bool switching)
{
    if (m_isSwitchingBot == switching)
        return;
    m_isSwitchingBot = switching;
    Q_EMIT isSwitchingBotChanged();
}

void Conversation::setDraft(QString draft)
{
    if (m_draft != draft) {
        m_draft = std::move(draft);
        Q_EMIT draftChanged();
    }
    ++m_composerRevision;
    Q_EMIT composerRevisionChanged();
}

void Conversation::setAttachments(QList<ChatAttachment> attachments)
{
    m_attachments = std::move(attachments);
    Q_EMIT attachmentsChanged();
    ++m_composerRevision;
    Q_EMIT composerRevisionChanged();
}

void Conversation::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void Conversation::setSecureInputs(QList<SecureInputRequest> requests)
{
    if (m_secureInputs == requests)
        return;
    m_secureInputs = std::move(requests);
    Q_EMIT secureInputsChanged();
}

void Conversation::cancelTask()
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
}
