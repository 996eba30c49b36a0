// The composer's attachments and the download of attachments shown in the chat.
#include "conversation/Conversation.h"
#include "model/AttachmentError.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

// Keeps the composer's attachment list and downloads the bytes of attachments shown in the chat.
// Every change to the list emits its signal, raises the composer revision and refreshes the
// derived state, in that order. A download moves an attachment id through three shared containers:
// it enters the loading set, then ends with an entry in either the previews or the errors. An id
// already loaded or loading is not fetched again, and a failed one only when forced.
void Conversation::addAttachment(ChatAttachment attachment)
{
    qsizetype total = attachment.data.size();
    for (const ChatAttachment &present : std::as_const(m_attachments))
        total += present.data.size();
    // The new attachment counts towards the byte total, so a total of exactly maximumTotalBytes is
    // still accepted. A refusal leaves the list as it was.
    if (m_attachments.size() >= ChatAttachment::maximumCount || total > ChatAttachment::maximumTotalBytes) {
        setError(AttachmentError(AttachmentError::Kind::count).message());
        return;
    }
    m_attachments.append(std::move(attachment));
    Q_EMIT attachmentsChanged();
    raiseComposerRevision();
    refreshDerived();
}

void Conversation::removeAttachment(const QString &id)
{
    if (const auto uuid = parseUuidText(id))
        removeAttachment(*uuid);
}

void Conversation::removeAttachment(const QUuid &id)
{
    m_attachments.removeIf([&](const ChatAttachment &attachment) { return attachment.id == id; });
    Q_EMIT attachmentsChanged();
    raiseComposerRevision();
    refreshDerived();
}

// The attachment is taken by value because the coroutine still needs it after its caller has moved
// on.
QCoro::Task<void> Conversation::loadAttachmentPreview(MessageAttachment attachment, bool force)
{
    const QString id = attachment.id;
    if (attachment.data || m_attachmentPreviews.contains(id) || m_loadingAttachments.contains(id))
        co_return;
    if (!force && m_attachmentErrors.contains(id))
        co_return;
    // Preview mode never contacts a server: the sample chat's attachments carry their bytes.
    if (m_isPreview) {
        QHash<QString, QString> errors = m_attachmentErrors;
        errors.insert(id, AttachmentError(AttachmentError::Kind::unavailablePreview).message());
        setAttachmentErrors(std::move(errors));
        co_return;
    }
    m_loadingAttachments.insert(id);
    Q_EMIT loadingAttachmentsChanged();
    if (m_attachmentErrors.remove(id))
        Q_EMIT attachmentErrorsChanged();

    const CancellationToken alive = lifetime();
    std::optional<QByteArray> data;
    std::exception_ptr failure;
    try {
        data = co_await m_client.attachmentData(attachment, m_id, alive);
    } catch (...) {
        failure = std::current_exception();
    }
    // After cancellation no member is touched, not even the loading set, because the conversation
    // may be gone.
    if (alive.isCancelled())
        co_return;
    if (data) {
        m_attachmentPreviews.insert(id, std::move(*data));
        Q_EMIT attachmentPreviewsChanged();
    } else {
        m_attachmentErrors.insert(id, failureMessage(failure));
        Q_EMIT attachmentErrorsChanged();
    }
    m_loadingAttachments.remove(id);
    Q_EMIT loadingAttachmentsChanged();
}
