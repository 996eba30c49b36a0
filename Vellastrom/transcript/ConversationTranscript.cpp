/*
 * Forwards each transcript query to the Conversation currently set and keeps no copy of its data,
 * so a reader gets the state of the moment. Changes flow the other way: the conversation's
 * separate signals are all funnelled into one transcriptChanged, which doesn't say what changed,
 * so listeners have to read again. With no conversation, the getters return empty, zero or false
 * values.
 */
#include "transcript/ConversationTranscript.h"

#include "api/DashboardServer.h"
#include "async/Detach.h"
#include "conversation/Conversation.h"

ConversationTranscript::ConversationTranscript(QObject *parent)
    : TranscriptSource(parent)
{ }

ConversationTranscript::~ConversationTranscript() = default;

void ConversationTranscript::setConversation(Conversation *conversation)
{
    if (m_conversation == conversation)
        return;
    // Without this, a conversation that was replaced but still lives would go on announcing
    // changes to a transcript that no longer shows it.
    if (m_conversation)
        disconnect(m_conversation, nullptr, this, nullptr);
    m_conversation = conversation;
    if (m_conversation) {
        // The braced list deduces a single pointer type, so a signal added here must have the same
        // signature as the others.
        for (const auto changed :
            {&Conversation::rowsChanged, &Conversation::turnsChanged, &Conversation::isBusyChanged,
                &Conversation::sentMessageCountChanged, &Conversation::isLoadingEarlierMessagesChanged,
                &Conversation::attachmentPreviewsChanged, &Conversation::attachmentErrorsChanged})
            connect(m_conversation, changed, this, &TranscriptSource::transcriptChanged);
        // QPointer is already null when destroyed is emitted, so listeners that read again at this
        // signal find the empty transcript. conversationChanged is not emitted in this case.
        connect(m_conversation, &QObject::destroyed, this, &TranscriptSource::transcriptChanged);
    }
    Q_EMIT conversationChanged();
    Q_EMIT transcriptChanged();
}

QUuid ConversationTranscript::connectionID() const
{
    if (!m_conversation || !m_conversation->client().server())
        return {};
    return m_conversation->client().server()->connection().id;
}

QString ConversationTranscript::sessionID() const
{
    return m_conversation ? m_conversation->id() : QString();
}

ChunkedList<ChatRow> ConversationTranscript::rows() const
{
    return m_conversation ? m_conversation->rows() : ChunkedList<ChatRow>();
}

std::optional<QString> ConversationTranscript::activeTurnID() const
{
    // The last turn counts as the active one whether or not the conversation is busy; the
    // emptiness check must come first because constLast needs an element.
    if (!m_conversation || m_conversation->turns().isEmpty())
        return std::nullopt;
    return m_conversation->turns().constLast().id;
}

bool ConversationTranscript::isBusy() const
{
    return m_conversation && m_conversation->isBusy();
}

int ConversationTranscript::sentMessageCount() const
{
    return m_conversation ? m_conversation->sentMessageCount() : 0;
}

bool ConversationTranscript::isLoadingEarlierMessages() const
{
    return m_conversation && m_conversation->isLoadingEarlierMessages();
}

QHash<QString, QByteArray> ConversationTranscript::attachmentPreviews() const
{
    return m_conversation ? m_conversation->attachmentPreviews() : QHash<QString, QByteArray>();
}

QHash<QString, QString> ConversationTranscript::attachmentErrors() const
{
    return m_conversation ? m_conversation->attachmentErrors() : QHash<QString, QString>();
}

void ConversationTranscript::loadAttachmentPreview(const MessageAttachment &attachment, bool retry)
{
    if (!m_conversation)
        return;
    // The conversation keeps a failure per attachment; nothing else can go wrong here.
    detach(m_conversation->loadAttachmentPreview(attachment, retry),
        [](const std::exception_ptr &) { qWarning("transcript: loading an attachment preview failed"); });
}
