#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

#include <optional>

// What a JPEG's decoder will hold beside the pixels it gives, read from the markers before the
// first scan: a JPEG that arrives in several scans (progressive, or one component per scan) is
// decoded by keeping every coefficient of the whole picture until the last scan, whatever size
// the pixels are asked at; one that arrives in a single scan is decoded a row of blocks at a time.
struct JpegFrame
{
    struct Component
    {
        int horizontal = 1;
        int vertical = 1;
    };

    QSize size;
    QList<Component> components;
    bool severalScans = false;

    // The frame of these bytes, or none when they hold no frame and scan header that make sense.
    static std::optional<JpegFrame> read(const QByteArray &bytes);

    // The bytes of the coefficients kept for the whole picture: none when it is one scan.
    qint64 coefficientBytes() const;
};
