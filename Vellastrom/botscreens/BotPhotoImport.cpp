#include "botscreens/BotPhotoImport.h"

#include "lists/AttachmentImport.h"
#include "model/AttachmentError.h"
#include "support/WorkerTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace {

QString filter(const QString &title, QStringList patterns)
{
    patterns.sort();
    patterns.removeDuplicates();
    return title + u" ("_s + patterns.join(u' ') + u')';
}

} // namespace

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

QStringList BotPhotoImport::photoNameFilters()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(u"*."_s + QString::fromLatin1(format).toLower());
    return {filter(QCoreApplication::translate("BotPhotoImport", "Pictures"), patterns)};
}

QStringList BotPhotoImport::imageFileNameFilters()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(u"image/"))
            patterns.append(type.globPatterns());
    }
    return {filter(QCoreApplication::translate("BotPhotoImport", "Image files"), patterns)};
}
