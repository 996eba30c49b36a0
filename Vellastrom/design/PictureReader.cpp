#include "design/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace {

qint64 pixels(QSize size)
{
    return qint64(size.width()) * size.height();
}

// The pixels the reader decodes to give `target` of a picture of `original` size. Only JPEG
// decodes at a reduced size (its side times n/8, n the least that still gives the target); the
// other handlers that take a scaled size decode the whole picture first and scale it after.
qint64 decodedPixels(const QByteArray &format, QSize original, QSize target)
{
    if (format != "jpeg" || target == original)
        return pixels(original);
    const double share
        = std::max(double(target.width()) / original.width(), double(target.height()) / original.height());
    const int eighths = std::clamp(int(std::ceil(share * 8)), 1, 8);
    const auto side = [eighths](int length) { return int(std::ceil(double(length) * eighths / 8)); };
    return pixels(QSize(side(original.width()), side(original.height())));
}

} // namespace

namespace PictureReader {

QImage read(QByteArray data, int side, Qt::AspectRatioMode mode)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size as the picture's header gives it, before anything is decoded.
    const QSize original = reader.size();
    if (original.isValid()) {
        const bool covering = mode == Qt::KeepAspectRatioByExpanding;
        const int measured
            = covering ? std::min(original.width(), original.height()) : std::max(original.width(), original.height());
        const QSize target = measured > side ? original.scaled(side, side, mode) : original;
        if (decodedPixels(reader.format(), original, target) > maxReadPixels)
            return {};
        if (target != original)
            reader.setScaledSize(target);
    }
    return reader.read();
}

} // namespace PictureReader
