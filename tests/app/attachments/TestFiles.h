#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QtEndian>

#include <zlib.h>

// Attachment bytes for tests: a PNG picture, a PDF of several pages, and a black PNG of many pixels
// in few bytes, made on the spot.
namespace TestFiles {

inline QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A black RGB PNG of that size, made without its pixels ever being in memory: each row compresses
// alone (a full flush), so one compressed row stands for all of them. 20000 × 20000 takes about
// 1.2 MB.
inline QByteArray hugePng(QSize size)
{
    const auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(data.size()), bytes.data());
        const QByteArray typed = QByteArray(type) + data;
        QByteArray crc(4, '\0');
        qToBigEndian(
            quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))), crc.data());
        return bytes + typed + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB

    // One row: its filter byte and its pixels, all zero.
    QByteArray row(1 + 3 * qsizetype(size.width()), '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto deflated = [&stream](QByteArray input, int flush) {
        QByteArray output(int(deflateBound(&stream, uLong(input.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef *>(output.data());
        stream.avail_out = uInt(output.size());
        deflate(&stream, flush);
        output.truncate(output.size() - qsizetype(stream.avail_out));
        return output;
    };
    const QByteArray oneRow = deflated(row, Z_FULL_FLUSH);
    const QByteArray end = deflated(QByteArray(), Z_FINISH);
    deflateEnd(&stream);

    QByteArray compressed("\x78\xDA");
    compressed.reserve(oneRow.size() * size.height() + 64);
    for (int y = 0; y < size.height(); ++y)
        compressed += oneRow;
    compressed += end;
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    const quint64 total = quint64(row.size()) * quint64(size.height());
    QByteArray adler(4, '\0');
    qToBigEndian(quint32(((total % 65521) << 16) | 1), adler.data());
    compressed += adler;

    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed)
        + chunk("IEND", QByteArray());
}

// A4 pages, each with its number written on it.
inline QByteArray pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Pages"));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("Sans"), 48));
        painter.drawText(400, 800, QStringLiteral("Page %1").arg(page + 1));
    }
    painter.end();
    return bytes;
}

} // namespace TestFiles
