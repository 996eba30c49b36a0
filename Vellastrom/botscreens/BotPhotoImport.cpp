#include "botscreens/BotPhotoImport.h"

#include "lists/AttachmentImport.h"
#include "support/WorkerTask.h"

QCoro::Task<QByteArray> BotPhotoImport::photo(QUrl url)
{
    return onWorker([url] { return photoData(url); });
}

QCoro::Task<QByteArray> BotPhotoImport::imageFile(QUrl url)
{
    const ChatAttachment attachment = co_await AttachmentImport::importFile(std::move(url));
    auto encoding
        = onWorker([data = attachment.data] { return AttachmentImport::jpegAttachmentData(data, maximumDimension); });
    QByteArray jpeg = co_await std::move(encoding);
    co_return jpeg;
}

QByteArray BotPhotoImport::photoData(const QUrl &url)
{
    // Read as an attachment file is: at most 10 MiB, so that a file of any size costs no more.
    const AttachmentImport::FileContents contents = AttachmentImport::readAttachmentFile(url);
    return AttachmentImport::jpegAttachmentData(contents.data, maximumDimension);
}
