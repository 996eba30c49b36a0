/*
 * Brings files, dropped image bytes and photos into the conversation's draft one after another.
 * The entry points turn their input into items and start the importItems coroutine detached, so
 * they need not wait for the result. The coroutine raises the importing flag, awaits each item,
 * adds its attachment or sets the error, and lowers the flag at the end. The conversation is held
 * by a guarded pointer that is tested again after each wait.
 */
#include "chat/ComposerImport.h"

#include "async/Detach.h"
#include "attachments/AttachmentValue.h"
#include "conversation/Conversation.h"
#include "conversation/Failure.h"
#include "design/FileDialogs.h"
#include "lists/AttachmentImport.h"
#include "model/AttachmentError.h"
#include "support/FailureMessage.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

Conversation *ComposerImport::conversation() const
{
    return m_conversation;
}

void ComposerImport::setConversation(Conversation *conversation)
{
    if (m_conversation == conversation)
        return;
    m_conversation = conversation;
    Q_EMIT conversationChanged();
}

bool ComposerImport::importDropped(const QVariantList &items, bool acceptsAttachments)
{
    // The dropped files; only when there are none, the image data (a picture dragged out of a
    // browser comes with web links, which are not files).
    QList<Item> files;
    QList<Item> images;
    for (const QVariant &entry : items) {
        const QVariantMap item = entry.toMap();
        const QUrl url = item.value(u"url"_s).toUrl();
        const QByteArray data = item.value(u"data"_s).toByteArray();
        // A web link is not a local file, so an entry with both a link and bytes falls through to
        // its image data, and one with neither is left out.
        if (url.isLocalFile())
            files.append({url, {}, {}, {}, false});
        else if (!data.isEmpty())
            images.append({{}, data, item.value(u"name"_s).toString(), item.value(u"mimeType"_s).toString(), false});
    }
    QList<Item> importable = files.isEmpty() ? images : files;
    // These refusals come before the count test and set no error on the conversation.
    if (!acceptsAttachments || !m_conversation || m_isImporting || importable.isEmpty())
        return false;
    // A drop over the limit is refused whole, not trimmed: with a maximum of 10, 8 attachments and
    // 3 files make 11 and nothing is imported, while 2 files still pass.
    if (importable.size() + m_conversation->attachments().size() > ChatAttachment::maximumCount) {
        m_conversation->setError(AttachmentError(AttachmentError::Kind::count).message());
        return false;
    }
    detach(importItems(std::move(importable), false), Failure::report);
    return true;
}

bool ComposerImport::canOpenDialog(const QString &type)
{
    // The reason doubles as the answer: an empty text means the dialog can be made.
    const QString failure = FileDialogs::unavailable(qmlEngine(this), type);
    if (failure.isEmpty())
        return true;
    if (m_conversation)
        m_conversation->setError(failure);
    return false;
}

void ComposerImport::importFiles(const QList<QUrl> &urls)
{
    if (!urls.isEmpty())
        FileDialogs::remember(FileDialogs::Place::Documents, urls.constFirst());
    QList<Item> files;
    for (const QUrl &url : urls)
        files.append({url, {}, {}, {}, false});
    detach(importItems(std::move(files), true), Failure::report);
}

void ComposerImport::removeAttachment(const QString &attachmentID)
{
    if (m_conversation)
        m_conversation->removeAttachment(QUuid::fromString(attachmentID));
}

QVariant ComposerImport::attachmentValue(const QString &attachmentID) const
{
    if (!m_conversation)
        return {};
    // A text that does not parse gives the null UUID, so it finds nothing unless an attachment
    // carries that id.
    const QUuid id = QUuid::fromString(attachmentID);
    for (const ChatAttachment &attachment : m_conversation->attachments()) {
        if (attachment.id == id)
            return QVariant::fromValue(AttachmentValue{MessageAttachment(attachment), attachment.data});
    }
    return {};
}

void ComposerImport::importPhoto(const QUrl &url)
{
    if (url.isEmpty())
        return;
    FileDialogs::remember(FileDialogs::Place::Pictures, url);
    detach(importItems({{url, {}, {}, {}, true}}, true), Failure::report);
}

// The items are taken by value because the coroutine must own them after its caller has returned.
QCoro::Task<void> ComposerImport::importItems(QList<Item> items, bool stopAtFailure)
{
    QPointer<ComposerImport> self(this);
    setImporting(true);
    for (const Item &item : items) {
        std::optional<ChatAttachment> attachment;
        std::optional<QString> failure;
        try {
            // The photo flag is tested first, because a photo's url can be a local file too and
            // would otherwise take the plain file path.
            if (item.isPhoto)
                attachment = co_await AttachmentImport::importPhoto(item.url);
            else if (item.url.isLocalFile())
                attachment = co_await AttachmentImport::importFile(item.url);
            else
                attachment = co_await AttachmentImport::importData(item.data, item.name, item.mimeType);
        } catch (...) {
            // An exception that left the loop would skip the last step and keep the importing flag
            // raised, so it is turned into text here.
            failure = failureMessage(std::current_exception());
        }
        // This object may have been deleted during the wait, so the test must come before any
        // member is touched.
        if (!self)
            co_return;
        if (m_conversation) {
            if (attachment)
                m_conversation->addAttachment(std::move(*attachment));
            else
                m_conversation->setError(failure);
        }
        // Attachments added before the failure stay in the draft.
        if (failure && stopAtFailure)
            break;
    }
    setImporting(false);
}

void ComposerImport::setImporting(bool importing)
{
    if (m_isImporting == importing)
        return;
    m_isImporting = importing;
    Q_EMIT isImportingChanged();
}
