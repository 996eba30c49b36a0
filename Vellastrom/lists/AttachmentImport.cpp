/*
 * Turns files, raw data and photos into chat attachments, with the reading, decoding and encoding
 * done on a worker. importFile() reads through readAttachmentFile(), which enforces the size
 * limits, and like importData() ends in finishAttachment(), which converts image types the chat
 * does not take to JPEG. importPhoto() makes a JPEG in every case. Problems leave these steps as
 * exceptions, either an AttachmentError kind or an Error with a text.
 */
#include "lists/AttachmentImport.h"

#include "design/PictureReader.h"
#include "model/AttachmentError.h"
#include "support/WorkerTask.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString unknownType = u"application/octet-stream"_s;

// By the name's extension alone: whole-name patterns ("README", "Makefile") and other extensions
// of it ("x.tar.gz") do not count.
QString mimeTypeOfName(const QString &name)
{
    const QString extension = QFileInfo(name).suffix();
    if (extension.isEmpty())
        return unknownType;
    // For x.tar.gz the suffix is gz and the name looked up is file.gz. MatchExtension goes by the
    // name, so no such file has to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(u"file."_s + extension, QMimeDatabase::MatchExtension);
    return type.isDefault() ? unknownType : type.name();
}

} // namespace

QCoro::Task<ChatAttachment> AttachmentImport::importFile(QUrl url)
{
    return onWorker([url] {
        FileContents contents = readAttachmentFile(url);
        return finishAttachment(contents.name, contents.mimeType, std::move(contents.data));
    });
}

QCoro::Task<ChatAttachment> AttachmentImport::importData(QByteArray data, QString name, QString mimeType)
{
    return onWorker([data = std::move(data), name = std::move(name), mimeType = std::move(mimeType)] {
        QString fileName = name;
        // The name scan with type image/png becomes scan.png. A name that has a suffix keeps it
        // even if it disagrees with the type, and a type without a preferred suffix leaves the
        // name alone.
        if (QFileInfo(fileName).suffix().isEmpty()) {
            const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
            if (!suffix.isEmpty())
                fileName += u'.' + suffix;
        }
        return finishAttachment(fileName, mimeType, data);
    });
}

QCoro::Task<ChatAttachment> AttachmentImport::importPhoto(QUrl url)
{
    return onWorker([url] {
        const FileContents contents = readAttachmentFile(url);
        QByteArray jpeg = jpegAttachmentData(contents.data, maximumDimension);
        return ChatAttachment(QUuid::createUuid(), u"Photo.jpg"_s, u"image/jpeg"_s, std::move(jpeg));
    });
}

AttachmentImport::FileContents AttachmentImport::readAttachmentFile(const QUrl &url)
{
    if (!url.isLocalFile())
        throw AttachmentError(AttachmentError::Kind::unreadableFile);
    const QFileInfo info(url.toLocalFile());
    // False for a folder and for a path that does not exist, so both count as unreadable.
    if (!info.isFile())
        throw AttachmentError(AttachmentError::Kind::unreadableFile);
    // Refuses a large file before any of it is read into memory.
    if (info.size() > ChatAttachment::maximumBytes)
        throw AttachmentError(AttachmentError::Kind::size);
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    // One byte over the limit tells a file that grew past it from one that fits.
    QByteArray data = file.read(ChatAttachment::maximumBytes + 1);
    // Must come before the size check: a failed read can also return no data and would then be
    // reported as a wrong size.
    if (file.error() != QFileDevice::NoError)
        throw Error(file.errorString());
    if (data.isEmpty() || data.size() > ChatAttachment::maximumBytes)
        throw AttachmentError(AttachmentError::Kind::size);
    return {info.fileName(), mimeTypeOfName(info.fileName()), std::move(data)};
}

ChatAttachment AttachmentImport::finishAttachment(const QString &name, const QString &mimeType, QByteArray data)
{
    // Image types the chat accepts pass through unchanged. For the others the new name keeps all
    // but the last suffix: trip.v2.tiff becomes trip.v2.jpg.
    if (mimeType.startsWith(u"image/") && !ChatAttachment::isImageType(mimeType)) {
        const QByteArray jpeg = jpegAttachmentData(data, maximumDimension);
        return ChatAttachment(
            QUuid::createUuid(), QFileInfo(name).completeBaseName() + u".jpg"_s, u"image/jpeg"_s, jpeg);
    }
    return ChatAttachment(QUuid::createUuid(), name, mimeType, std::move(data));
}

QString AttachmentImport::tooLargeText()
{
    return u"This picture is too large to import. Export it at a smaller size and try again."_s;
}

QByteArray AttachmentImport::jpegAttachmentData(const QByteArray &data, qreal maxDimension)
{
    // Read at most at the size it is encoded at: a JPEG decodes at a fraction of its side, so a
    // photo of a hundred or more megapixels takes little more memory than the JPEG made of it.
    const PictureReader::Picture picture = PictureReader::read(data, int(maxDimension), Qt::KeepAspectRatio);
    // Tested before the image itself, so that an oversized picture gets its own text and not the
    // unreadable-image error.
    if (picture.tooLarge)
        throw Error(tooLargeText());
    QImage image = picture.image;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw AttachmentError(AttachmentError::Kind::unreadableImage);
    // JPEG has no transparency: transparent parts become white, as on paper.
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // The temporary painter is destroyed at the end of this statement, which finishes the
        // painting before the image is moved on the next line.
        QPainter(&opaque).drawImage(0, 0, image);
        image = std::move(opaque);
    }
    QByteArray jpeg;
    // The buffer writes straight into the byte array, which therefore holds the encoded picture
    // once write() has succeeded.
    QBuffer target(&jpeg);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        throw AttachmentError(AttachmentError::Kind::unreadableImage);
    return jpeg;
}
