#include "design/PictureReader.h"

#include "design/DecodingMemory.h"
#include "design/PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>

namespace PictureReader {

Picture read(QByteArray data, int side, Qt::AspectRatioMode mode)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // What the picture's header tells, before anything is decoded. A picture whose size is not
    // told cannot be counted, so it is not read.
    PictureDecoding::Header header{reader.format(), reader.size(), reader.imageFormat(),
        reader.transformation() != QImageIOHandler::TransformationNone, std::nullopt};
    if (header.size.isEmpty())
        return {};
    if (header.format == "jpeg")
        header.jpeg = JpegFrame::read(data);
    const std::optional<PictureDecoding> decoding
        = PictureDecoding::plan(header, side, mode, DecodingMemory::budget, smallestSide);
    if (!decoding)
        return {QImage(), true};
    if (decoding->size != header.size)
        reader.setScaledSize(decoding->size);
    const DecodingMemory reserved(decoding->bytes);
    return {reader.read(), false};
}

} // namespace PictureReader
