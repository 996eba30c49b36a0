/*
 * Decides from a MIME type and a few facts about the bytes what a sheet, a thumbnail or a tile
 * displays, and words the sizes and status lines. The functions keep no state, and those that
 * depend on the type go through kindOf, so sheet and thumbnail agree on what a type is. The size
 * texts follow the default locale's digits and separators, while their words and units are fixed
 * English.
 */
#include "attachments/AttachmentRules.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace AttachmentRules {

Kind kindOf(const QString &mimeType)
{
    // Parameters are not stripped: "text/plain; charset=utf-8" still matches by its prefix, but
    // "application/json; charset=utf-8" matches nothing and becomes other.
    if (mimeType.startsWith(u"image/"))
        return Kind::picture;
    if (mimeType == u"application/pdf")
        return Kind::pdf;
    if (mimeType.startsWith(u"text/") || mimeType == u"application/json" || mimeType == u"application/xml")
        return Kind::text;
    return Kind::other;
}

SheetContent sheetContent(const QString &mimeType, bool hasData, Readable readable, bool hasError)
{
    const Kind kind = kindOf(mimeType);
    // Bytes that read well win over a recorded error. A kind that is not read skips this block, so
    // it cannot be held at loading by an outcome that is still none.
    if (hasData && kind != Kind::other) {
        if (!readable)
            return SheetContent::loading;
        if (*readable) {
            switch (kind) {
            case Kind::picture:
                return SheetContent::picture;
            case Kind::pdf:
                return SheetContent::pdf;
            case Kind::text:
                return SheetContent::text;
            case Kind::other:
                break;
            }
        }
    }
    // Reached without bytes, or with bytes that cannot be shown. The error goes first, so
    // unreadable bytes together with a failure give unavailable, not the fallback.
    if (hasError)
        return SheetContent::unavailable;
    if (hasData)
        return SheetContent::fallback;
    return SheetContent::loading;
}

ThumbnailContent thumbnailContent(const QString &mimeType, bool hasData, Readable readable)
{
    // An empty optional also differs from true, so a read in progress and a failed one both give
    // the symbol.
    if (!hasData || readable != true)
        return ThumbnailContent::symbol;
    switch (kindOf(mimeType)) {
    case Kind::picture:
        return ThumbnailContent::picture;
    case Kind::pdf:
        return ThumbnailContent::pdfPage;
    case Kind::text:
        return ThumbnailContent::text;
    case Kind::other:
        break;
    }
    return ThumbnailContent::symbol;
}

QString thumbnailSymbol(const QString &mimeType)
{
    switch (kindOf(mimeType)) {
    case Kind::picture:
        return u"photo"_s;
    case Kind::pdf:
        return u"doc.richtext"_s;
    case Kind::text:
    case Kind::other:
        break;
    }
    return u"doc"_s;
}

QString fileSizeText(qint64 bytes)
{
    const QLocale locale;
    // Negative counts are treated as zero.
    if (bytes <= 0)
        return u"Zero KB"_s;
    if (bytes == 1)
        return u"1 byte"_s;
    if (bytes < 1000)
        return locale.toString(bytes) + u" bytes"_s;
    // Rounded to whole kilobytes, one decimal of a megabyte, two of a gigabyte and beyond; a
    // value that rounds up to the next unit is written in it ("1 MB", not "1,000 KB").
    struct Unit
    {
        double size;
        int decimals;
        QString name;
    };
    const Unit units[] = {{1e3, 0, u"KB"_s}, {1e6, 1, u"MB"_s}, {1e9, 2, u"GB"_s}, {1e12, 2, u"TB"_s}};
    for (qsizetype i = 0; i < std::ssize(units); ++i) {
        const Unit &unit = units[i];
        const double value = double(bytes) / unit.size;
        const double scale = std::pow(10.0, unit.decimals);
        // Scaling by a power of ten rounds to the unit's decimals: 1,260,000 bytes are 1.26 MB,
        // then 12.6, rounded to 13, giving 1.3.
        const double rounded = std::round(value * scale) / scale;
        // The rounded value is tested, not the exact one: 999,600 bytes round to 1000 KB, so the
        // loop goes on and 0.9996 MB becomes "1 MB". The last unit takes whatever is left, so
        // larger counts stay in TB.
        if (rounded < 1000 || i + 1 == std::ssize(units)) {
            QString number = locale.toString(rounded, 'f', unit.decimals);
            // No trailing zeros: "1 MB", "1.5 MB".
            if (unit.decimals > 0) {
                // Trimming stops at the locale's own decimal point, which is then removed too:
                // "2.50" becomes "2.5", and "1.0" becomes "1." and then "1". Whole kilobytes skip
                // this, since the zero in "120" belongs to the number.
                const QString point = locale.decimalPoint();
                while (number.endsWith(u'0') && number.contains(point))
                    number.chop(1);
                if (number.endsWith(point))
                    number.chop(point.size());
            }
            return number + u' ' + unit.name;
        }
    }
    return {};
}

QString fallbackDescription(qint64 bytes, const QString &mimeType, bool tooLarge)
{
    const QString sizeAndType = fileSizeText(bytes) + u" \u00B7 "_s + mimeType;
    return tooLarge ? u"This picture is too large to preview.\n"_s + sizeAndType : sizeAndType;
}

std::optional<QString> tileStatus(std::optional<qint64> byteCount, bool failed)
{
    // A known count wins over a failure, and a count of 0 is still a count, giving "Zero KB".
    if (byteCount)
        return fileSizeText(*byteCount);
    if (failed)
        return u"Preview unavailable \u00B7 click to retry"_s;
    return std::nullopt;
}

bool hasTallTile(const QString &mimeType)
{
    const Kind kind = kindOf(mimeType);
    return kind == Kind::picture || kind == Kind::pdf;
}

} // namespace AttachmentRules
