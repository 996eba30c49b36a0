#include "botscreens/BotPhotoImport.h"

#include "lists/AttachmentImport.h"
#include "model/AttachmentError.h"
#include "support/WorkerTask.h"

#include <QFile>
#include <QFileInfo>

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
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
        throw AttachmentError(AttachmentError::Kind::unreadableFile);
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(file.errorString());
    return AttachmentImport::jpegAttachmentData(data, maximumDimension);
}
