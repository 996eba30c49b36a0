#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

// Turns a picture the user chose for a bot icon into what the icon stores: a JPEG whose longer
// side is at most 512 pixels (smaller pictures keep their size). Reading, decoding and encoding
// run on a worker thread; the tasks resume on the caller's thread. Failures are AttachmentError
// size, unreadableImage or unreadableFile, or an Error with AttachmentImport's text for a picture
// too large or the file system's own.
class BotPhotoImport
{
public:
    static constexpr qreal maximumDimension = 512;

    // A photo from the picture dialog, read as an image file is.
    static QCoro::Task<QByteArray> photo(QUrl url);
    // An image file from the file dialog, read as an attachment is (at most 10 MiB).
    static QCoro::Task<QByteArray> imageFile(QUrl url);

    // The blocking steps of photo(), for a worker thread.
    static QByteArray photoData(const QUrl &url);
};
