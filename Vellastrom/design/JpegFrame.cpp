/*
 * Walks the marker segments of a JPEG up to its first scan header, stepping over unneeded ones by
 * their length. The frame header supplies size and sampling factors; the scan header then settles
 * whether several scans follow and ends the walk. A frame is returned only once both have been
 * read. coefficientBytes then works from these fields alone, without the bytes.
 */
#include "design/JpegFrame.h"

#include <algorithm>

namespace {

int bigEndian16(const QByteArray &bytes, qsizetype at)
{
    // The casts matter: where char is signed, bytes from 0x80 up would turn negative.
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

bool isFrameMarker(quint8 marker)
{
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressive(quint8 marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// Blocks along one side for a component. For 100 pixels and a largest factor of 2, factor 1 gives
// 50 samples and 7 blocks; factor 2 gives 100 samples and 13 blocks, rounded up to 14.
qint64 blocks(qint64 pixels, int factor, int largestFactor)
{
    const qint64 samples = (pixels * factor + largestFactor - 1) / largestFactor;
    const qint64 count = (samples + 7) / 8;
    // The decoder's whole-picture buffer is rounded up to whole units of the component's factor.
    return (count + factor - 1) / factor * factor;
}

} // namespace

std::optional<JpegFrame> JpegFrame::read(const QByteArray &bytes)
{
    if (bytes.size() < 4 || quint8(bytes.at(0)) != 0xFF || quint8(bytes.at(1)) != 0xD8)
        return std::nullopt;
    std::optional<JpegFrame> frame;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes.at(at)) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(bytes.at(at + 1));
        // Fill bytes before a marker, and markers that stand alone.
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const int length = bigEndian16(bytes, at + 2);
        const qsizetype payload = at + 4;
        // The length counts its own two bytes, which payload has already passed, hence the - 2
        // here and in the step to the next marker.
        if (length < 2 || payload + length - 2 > bytes.size())
            return std::nullopt;
        if (isFrameMarker(marker)) {
            // Eight bytes cover the length and the fixed fields up to the component count; three
            // more follow per component.
            if (frame || length < 8)
                return std::nullopt;
            const int count = quint8(bytes.at(payload + 5));
            if (count < 1 || length < 8 + 3 * count)
                return std::nullopt;
            JpegFrame read;
            // Height comes before width in the header.
            read.size = QSize(bigEndian16(bytes, payload + 3), bigEndian16(bytes, payload + 1));
            read.severalScans = isProgressive(marker);
            for (int component = 0; component < count; ++component) {
                const quint8 factors = quint8(bytes.at(payload + 6 + 3 * component + 1));
                // High four bits are horizontal, low four vertical: 0x21 gives 2 and 1. Zero is
                // refused because blocks() divides by the factor.
                const Component sampling{factors >> 4, factors & 0x0F};
                if (sampling.horizontal < 1 || sampling.vertical < 1)
                    return std::nullopt;
                read.components.append(sampling);
            }
            frame = std::move(read);
        } else if (marker == 0xDA) {
            // A length of 3 guarantees the component count byte read next.
            if (!frame || length < 3)
                return std::nullopt;
            // A first scan that leaves out components means more scans follow.
            if (quint8(bytes.at(payload)) < frame->components.size())
                frame->severalScans = true;
            return frame;
        }
        at = payload + length - 2;
    }
    return std::nullopt;
}

qint64 JpegFrame::coefficientBytes() const
{
    if (!severalScans)
        return 0;
    int largestHorizontal = 1;
    int largestVertical = 1;
    for (const Component &component : components) {
        largestHorizontal = std::max(largestHorizontal, component.horizontal);
        largestVertical = std::max(largestVertical, component.vertical);
    }
    qint64 total = 0;
    for (const Component &component : components) {
        // 64 coefficients of two bytes each per block.
        total += blocks(size.width(), component.horizontal, largestHorizontal)
            * blocks(size.height(), component.vertical, largestVertical) * 128;
    }
    return total;
}
