#pragma once

#include "design/JpegFrame.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// How large a picture is read and what its decoding holds in memory meanwhile, counted from what
// its header says before anything is decoded: the pixels at the size the decoder gives (a JPEG at
// n/8 of its side, every other format whole), a JPEG's coefficients when it comes in several
// scans, a TIFF's strip, and the copies made to scale the picture down and to turn it upright.
struct PictureDecoding
{
    // What the picture's header tells.
    struct Header
    {
        QByteArray format;
        QSize size;
        // The pixel format the decoder gives; Invalid when it does not tell.
        QImage::Format pixels = QImage::Format_Invalid;
        // Turned or mirrored upright after decoding.
        bool turned = false;
        // For a JPEG, its frame; none when it could not be read.
        std::optional<JpegFrame> jpeg;
    };

    // The size to ask the reader for (the picture's own when it is read whole) and the memory
    // its decoding takes.
    QSize size;
    qint64 bytes = 0;

    // The bytes decoding the picture takes when it is asked for at `size`.
    static qint64 bytesAt(const Header &header, QSize size);

    // The reading that gives the picture fitting into a square of `side` pixels (KeepAspectRatio)
    // or covering it (KeepAspectRatioByExpanding), never larger than the picture. When that takes
    // more than `budget`, the largest smaller one that fits, down to `smallestSide` on the side
    // that measures (the longer when fitting, the shorter when covering); none when even that
    // does not fit.
    static std::optional<PictureDecoding> plan(
        const Header &header, int side, Qt::AspectRatioMode mode, qint64 budget, int smallestSide);
};
