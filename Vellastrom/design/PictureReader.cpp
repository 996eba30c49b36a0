#include "design/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

namespace PictureReader {

QImage read(QByteArray data, int side, Qt::AspectRatioMode mode)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid()) {
        const bool readsScaled = reader.supportsOption(QImageIOHandler::ScaledSize);
        const qint64 readPixels = qint64(original.width()) * original.height() / (readsScaled ? 64 : 1);
        if (readPixels > maxReadPixels)
            return {};
        const bool covering = mode == Qt::KeepAspectRatioByExpanding;
        const int measured
            = covering ? std::min(original.width(), original.height()) : std::max(original.width(), original.height());
        if (measured > side)
            reader.setScaledSize(original.scaled(side, side, mode));
    }
    return reader.read();
}

} // namespace PictureReader
