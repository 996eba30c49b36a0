#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QtEndian>

#include <array>

#include <zlib.h>

// Attachment bytes for tests, made on the spot: a PNG picture, a PDF of several pages, and
// pictures and PDFs of many pixels or pages in few bytes, written by hand.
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

// A zlib stream of rows of zeros, in runs of rows of one length (bytes a row, how many rows),
// made without the rows ever being in memory: each row compresses alone (a full flush), so one
// compressed row stands for all the rows of its run.
inline QByteArray zeroRows(const QList<std::pair<qsizetype, int>> &runs)
{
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
    QByteArray compressed("\x78\xDA");
    quint64 total = 0;
    for (const auto &[length, rows] : runs) {
        const QByteArray oneRow = deflated(QByteArray(length, '\0'), Z_FULL_FLUSH);
        compressed.reserve(compressed.size() + oneRow.size() * rows);
        for (int row = 0; row < rows; ++row)
            compressed += oneRow;
        total += quint64(length) * quint64(rows);
    }
    compressed += deflated(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    QByteArray adler(4, '\0');
    qToBigEndian(quint32(((total % 65521) << 16) | 1), adler.data());
    return compressed + adler;
}

struct PngShape
{
    int bitsPerChannel = 8;
    bool alpha = false;
    bool interlaced = false;
};

// A black PNG of that size and shape (RGB or RGBA, 8 or 16 bits a channel, whole or interlaced),
// made without its pixels ever being in memory. 20000 × 20000 RGB takes about 1.2 MB.
inline QByteArray hugePng(QSize size, PngShape shape = {})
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
    header[8] = char(shape.bitsPerChannel);
    header[9] = shape.alpha ? 6 : 2; // RGBA or RGB
    header[12] = shape.interlaced ? 1 : 0;

    // The passes: first column and row, and the steps between them.
    struct Pass
    {
        int x, y, dx, dy;
    };
    const QList<Pass> passes = shape.interlaced
        ? QList<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : QList<Pass>{{0, 0, 1, 1}};
    QList<std::pair<qsizetype, int>> runs;
    for (const Pass &pass : passes) {
        const int width = size.width() > pass.x ? (size.width() - pass.x + pass.dx - 1) / pass.dx : 0;
        const int rows = size.height() > pass.y ? (size.height() - pass.y + pass.dy - 1) / pass.dy : 0;
        // A row: its filter byte and its pixels.
        const int channels = shape.alpha ? 4 : 3;
        if (width > 0 && rows > 0)
            runs.append({1 + channels * (shape.bitsPerChannel / 8) * qsizetype(width), rows});
    }
    const QByteArray compressed = zeroRows(runs);

    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed)
        + chunk("IEND", QByteArray());
}

// A mid-grey colour JPEG (4:2:0) of that size written by hand, every coefficient zero, so that a
// block takes a bit or two: 20000 × 20000 takes about 2.3 MB as one scan (baseline), 1.2 MB as
// the first scan of a progressive JPEG (its DC coefficients; the decoder takes the rest as zero).
inline QByteArray flatJpeg(QSize size, bool progressive)
{
    const auto segment = [](quint8 marker, const QByteArray &payload) {
        QByteArray bytes(4, '\0');
        bytes[0] = char(0xFF);
        bytes[1] = char(marker);
        qToBigEndian(quint16(payload.size() + 2), bytes.data() + 2);
        return bytes + payload;
    };
    QByteArray jpeg("\xFF\xD8");
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame(6, '\0');
    frame[0] = 8;
    qToBigEndian(quint16(size.height()), frame.data() + 1);
    qToBigEndian(quint16(size.width()), frame.data() + 3);
    frame[5] = 3;
    frame += QByteArray("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
    jpeg += segment(progressive ? 0xC2 : 0xC0, frame);
    // A DC table and an AC table, each of one symbol with the one-bit code 0: a DC difference of
    // nothing, and the end of a block.
    const QByteArray oneSymbol = QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0');
    jpeg += segment(0xC4, QByteArray(1, '\x00') + oneSymbol);
    jpeg += segment(0xC4, QByteArray(1, '\x10') + oneSymbol);
    jpeg += segment(0xDA,
        QByteArray("\x03\x01\x00\x02\x00\x03\x00", 7)
            + (progressive ? QByteArray(3, '\0') : QByteArray("\x00\x3F\x00", 3)));
    // Six blocks a 16 × 16 unit; one bit each for the DC scan, two with the end of block.
    const qint64 units = qint64((size.width() + 15) / 16) * ((size.height() + 15) / 16);
    const qint64 bits = units * 6 * (progressive ? 1 : 2);
    jpeg += QByteArray(bits / 8, '\0');
    if (bits % 8)
        jpeg += char((1 << (8 - bits % 8)) - 1);
    return jpeg + "\xFF\xD9";
}

// A black lossless WebP of that size written by hand: each of its codes has one symbol, so a
// pixel takes no bits and any size takes a few bytes.
inline QByteArray flatWebp(QSize size)
{
    QList<bool> bits;
    const auto put = [&bits](quint32 value, int count) {
        for (int bit = 0; bit < count; ++bit)
            bits.append((value >> bit) & 1);
    };
    put(quint32(size.width() - 1), 14);
    put(quint32(size.height() - 1), 14);
    put(0, 1); // no alpha
    put(0, 3); // version
    put(0, 1); // no transform
    put(0, 1); // no colour cache
    put(0, 1); // no meta codes
    // Green, red, blue, alpha and distance: a simple code of one symbol each (alpha 255).
    for (const quint32 symbol : {0u, 0u, 0u, 255u, 0u}) {
        put(1, 1);
        put(0, 1);
        const bool wide = symbol > 1;
        put(wide ? 1 : 0, 1);
        put(symbol, wide ? 8 : 1);
    }
    QByteArray stream(1, '\x2F');
    for (qsizetype at = 0; at < bits.size(); at += 8) {
        quint8 byte = 0;
        for (int bit = 0; bit < 8 && at + bit < bits.size(); ++bit)
            byte |= quint8(bits.at(at + bit)) << bit;
        stream += char(byte);
    }
    if (stream.size() % 2)
        stream += '\0';
    const auto littleEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const QByteArray chunk = "VP8L" + littleEndian(quint32(stream.size())) + stream;
    return "RIFF" + littleEndian(quint32(4 + chunk.size())) + "WEBP" + chunk;
}

// A black RGB TIFF of that size written by hand, its one strip compressed with Deflate:
// 8000 × 6000 takes about 260 KB.
inline QByteArray flatTiff(QSize size)
{
    const QByteArray strip = zeroRows({{3 * qsizetype(size.width()), size.height()}});

    const auto little = [](quint32 value, int bytes) {
        QByteArray out(4, '\0');
        qToLittleEndian(value, out.data());
        return out.left(bytes);
    };
    // Header, the strip, the bits per sample, then the directory.
    QByteArray tiff = QByteArray("II*\0", 4) + little(0, 4);
    const quint32 stripOffset = quint32(tiff.size());
    tiff += strip;
    if (tiff.size() % 2)
        tiff += '\0';
    const quint32 bitsOffset = quint32(tiff.size());
    tiff += little(8, 2) + little(8, 2) + little(8, 2);
    const quint32 directory = quint32(tiff.size());
    qToLittleEndian(directory, tiff.data() + 4);
    // Tag, type (3 short, 4 long), count, value.
    const QList<std::array<quint32, 4>> entries{{256, 4, 1, quint32(size.width())}, {257, 4, 1, quint32(size.height())},
        {258, 3, 3, bitsOffset}, {259, 3, 1, 8}, {262, 3, 1, 2}, {273, 4, 1, stripOffset}, {277, 3, 1, 3},
        {278, 4, 1, quint32(size.height())}, {279, 4, 1, quint32(strip.size())}};
    tiff += little(quint32(entries.size()), 2);
    for (const auto &[tag, type, count, value] : entries) {
        tiff += little(tag, 2) + little(type, 2) + little(count, 4);
        tiff += type == 3 && count == 1 ? little(value, 2) + little(0, 2) : little(value, 4);
    }
    return tiff + little(0, 4);
}

// A PDF of that many pages written by hand, each page the size given in units of `userUnit`
// points, with a blue square at its corner: one page takes a few hundred bytes.
inline QByteArray handWrittenPdf(int pages, QSizeF size, double userUnit)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(3 + page) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    const QByteArray contents = QByteArray::number(3 + pages);
    for (int page = 0; page < pages; ++page) {
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(size.width()) + ' '
            + QByteArray::number(size.height()) + "] /UserUnit " + QByteArray::number(userUnit) + " /Contents "
            + contents + " 0 R >>");
    }
    const QByteArray drawing = "0 0 1 rg 0 0 100 100 re f";
    objects.append("<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype object = 0; object < objects.size(); ++object) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(object + 1) + " 0 obj\n" + objects.at(object) + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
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
