/*
 * Enforces the limits on a message's attachments and checks the gateway's answer to an image
 * upload, reporting each refusal as an AttachmentError.
 */
#include "ChatAttachment.h"

#include "AttachmentError.h"
#include "FilePathText.h"

ChatAttachment::ChatAttachment(QUuid id, const QString &name, QString mimeType, QByteArray data)
    : id(id)
    , name(lastPathComponent(name))
    , mimeType(std::move(mimeType))
    , data(std::move(data))
{
    // Checks the member, because the parameter data has been moved from.
    if (this->data.isEmpty() || this->data.size() > maximumBytes)
        throw AttachmentError(AttachmentError::Kind::size);
}

void ChatAttachment::checkLimits(const QList<ChatAttachment> &attachments)
{
    qsizetype total = 0;
    for (const ChatAttachment &attachment : attachments)
        total += attachment.data.size();
    // Both limits are inclusive: two files of 10'485'760 bytes make exactly 20'971'520 and pass,
    // and one byte more throws.
    if (attachments.size() > maximumCount || total > maximumTotalBytes)
        throw AttachmentError(AttachmentError::Kind::count);
}

bool ChatAttachment::isImageType(const QString &mimeType)
{
    return mimeType == u"image/png" || mimeType == u"image/jpeg" || mimeType == u"image/gif"
        || mimeType == u"image/webp";
}

ChatAttachment::UploadedPath ChatAttachment::uploadedPath(const JSONValue &reply) const
{
    const auto path = reply[u"path"].string();
    if (!reply[u"attached"].boolValue() || !path || path->trimmed().isEmpty())
        throw AttachmentError(AttachmentError::Kind::invalidUpload);
    // The first member that is text wins, even when it is empty or no image type, and is then
    // refused below.
    const QString type = reply[u"mime"].string().value_or(reply[u"mime_type"].string().value_or(mimeType));
    if (!isImageType(type))
        throw AttachmentError(AttachmentError::Kind::invalidUpload);
    return {*path, type};
}
