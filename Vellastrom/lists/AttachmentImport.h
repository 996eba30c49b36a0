#pragma once

#include "model/ChatAttachment.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// Turns a file the user chose or dropped, or image data dropped on the composer, into one
// attachment ready to send: name, MIME type and bytes settled, at most 10 MiB read, and images
// other than PNG, JPEG, GIF and WebP re-encoded as JPEG. Reading and re-encoding run on a worker
// thread; the tasks resume on the caller's thread. Failures are AttachmentError size,
// unreadableImage or unreadableFile, an Error with tooLargeText() for a picture whose decoding
// would take too much memory even at a reduced size (see PictureReader), or an Error with the
// file system's own text.
class AttachmentImport
{
public:
    struct FileContents
    {
        QString name;
        QString mimeType;
        QByteArray data;
    };

    // Reads a local file: its name, the MIME type of its extension ("application/octet-stream"
    // when none is known) and its bytes, never more than one byte over the limit.
    static QCoro::Task<ChatAttachment> importFile(QUrl url);
    // Dropped bytes (an image without a file): the name gets the type's extension when it has none.
    static QCoro::Task<ChatAttachment> importData(QByteArray data, QString name, QString mimeType);
    // A picked photo: the file's image re-encoded as "Photo.jpg" within 2400 pixels.
    static QCoro::Task<ChatAttachment> importPhoto(QUrl url);

    // The blocking steps, for a worker thread.
    static FileContents readAttachmentFile(const QUrl &url);
    static ChatAttachment finishAttachment(const QString &name, const QString &mimeType, QByteArray data);
    // JPEG bytes (quality 85) of an image, scaled down so that neither side exceeds maxDimension
    // (and further, should decoding it at that size take too much memory).
    static QByteArray jpegAttachmentData(const QByteArray &data, qreal maxDimension);

    static constexpr qreal maximumDimension = 2400;
    // The failure of a picture too large to import.
    static QString tooLargeText();
};
