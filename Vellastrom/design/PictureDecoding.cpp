#include "design/PictureDecoding.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 pixelCount(QSize size)
{
    return qint64(size.width()) * size.height();
}

int bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    return std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// Formats of more than 8 bits a channel are scaled in 64-bit pixels.
bool isWide(QImage::Format format)
{
    return bytesPerPixel(format) >= 8 || format == QImage::Format_Grayscale16;
}

// Smooth scaling works on these pixel formats as they are; every other is converted first.
bool scalesAsIs(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
        || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64_Premultiplied;
}

qint64 scalingBytes(QSize from, QSize to, QImage::Format format)
{
    if (from == to)
        return 0;
    const int scaled = isWide(format) ? 8 : 4;
    return (scalesAsIs(format) ? 0 : pixelCount(from) * scaled) + pixelCount(to) * scaled;
}

// A JPEG decodes at n/8 of its side, n the least that still gives the size asked.
int jpegEighths(QSize original, QSize asked)
{
    const double share = std::max(double(asked.width()) / original.width(), double(asked.height()) / original.height());
    return std::clamp(int(std::ceil(share * 8)), 1, 8);
}

QSize jpegDecodedSize(QSize original, int eighths)
{
    const auto side = [eighths](int length) { return int((qint64(length) * eighths + 7) / 8); };
    return {side(original.width()), side(original.height())};
}

int measuredSide(QSize size, Qt::AspectRatioMode mode)
{
    return mode == Qt::KeepAspectRatioByExpanding ? std::min(size.width(), size.height())
                                                  : std::max(size.width(), size.height());
}

} // namespace

qint64 PictureDecoding::bytesAt(const Header &header, QSize size)
{
    QSize decoded = header.size;
    qint64 held = 0;
    if (header.format == "jpeg") {
        decoded = jpegDecodedSize(header.size, jpegEighths(header.size, size));
        // A frame that cannot be read counts as the costliest: four components of two bytes a
        // pixel, kept whole.
        held = header.jpeg ? header.jpeg->coefficientBytes() : pixelCount(header.size) * 4 * 2;
    }
    // A TIFF's strip is read whole before it is decoded, and one strip may hold the whole picture.
    if (header.format == "tiff")
        held += pixelCount(header.size) * 4;
    held += pixelCount(decoded) * bytesPerPixel(header.pixels);
    const qint64 scaled = scalingBytes(decoded, size, header.pixels);
    const qint64 turned = header.turned ? pixelCount(size) * std::max(bytesPerPixel(header.pixels), 4) : 0;
    return held + scaled + turned;
}

std::optional<PictureDecoding> PictureDecoding::plan(
    const Header &header, int side, Qt::AspectRatioMode mode, qint64 budget, int smallestSide)
{
    const QSize original = header.size;
    if (original.isEmpty() || side < 1)
        return std::nullopt;
    const QSize wanted = measuredSide(original, mode) > side ? original.scaled(side, side, mode) : original;
    const auto at = [&](double scale) {
        if (scale >= 1)
            return wanted;
        return QSize(std::max(1, int(wanted.width() * scale)), std::max(1, int(wanted.height() * scale)));
    };
    const auto fits = [&](QSize size) { return bytesAt(header, size) <= budget; };
    // A picture that cannot be read at the smallest size is not read at any, so that a thumbnail
    // and a large view of it agree.
    const int floorSide = std::min(measuredSide(wanted, mode), smallestSide);
    const QSize smallest
        = measuredSide(original, mode) > floorSide ? original.scaled(floorSide, floorSide, mode) : original;
    if (!fits(smallest))
        return std::nullopt;
    if (fits(wanted))
        return PictureDecoding{wanted, bytesAt(header, wanted)};
    if (header.format == "jpeg") {
        // The next smaller eighths, each read as it decodes.
        for (int eighths = jpegEighths(original, wanted) - 1; eighths > 0; --eighths) {
            const auto scaled = [eighths](int length) { return std::max(1, int(qint64(length) * eighths / 8)); };
            const QSize size(scaled(original.width()), scaled(original.height()));
            if (measuredSide(size, mode) < floorSide)
                break;
            if (fits(size))
                return PictureDecoding{size, bytesAt(header, size)};
        }
        return PictureDecoding{smallest, bytesAt(header, smallest)};
    }
    // Every other format decodes whole and takes less the smaller it is scaled to: the largest
    // that fits, found by halving the interval.
    double low = double(measuredSide(smallest, mode)) / measuredSide(wanted, mode);
    double high = 1;
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        (fits(at(middle)) ? low : high) = middle;
    }
    const QSize size = at(low);
    return PictureDecoding{size, bytesAt(header, size)};
}
