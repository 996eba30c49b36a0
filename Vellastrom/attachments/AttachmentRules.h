#pragma once

#include <QString>

#include <optional>

// What an attachment shows, decided from its MIME type and what its bytes turned out to be. The
// preview sheet and the thumbnail try the same order: a picture, a PDF, text, then a fallback.
namespace AttachmentRules {

// How the bytes are to be read, by MIME type alone (case-sensitive): "image/…" as a picture,
// exactly "application/pdf" as a PDF, "text/…", "application/json" and "application/xml" as
// UTF-8 text.
enum class Kind { picture, pdf, text, other };
Kind kindOf(const QString &mimeType);

// Whether the bytes read as their kind: none until they have been tried (and for no bytes).
using Readable = std::optional<bool>;

// The sheet's view. While bytes that may read are being tried, it is still loading.
enum class SheetContent { picture, pdf, text, unavailable, fallback, loading };
SheetContent sheetContent(const QString &mimeType, bool hasData, Readable readable, bool hasError);

// The thumbnail's view: the picture, the PDF's first page, the start of the text, or a symbol.
enum class ThumbnailContent { picture, pdfPage, text, symbol };
ThumbnailContent thumbnailContent(const QString &mimeType, bool hasData, Readable readable);
// "photo" for a picture, "doc.richtext" for a PDF, else "doc".
QString thumbnailSymbol(const QString &mimeType);
// How many characters of a text the thumbnail shows.
inline constexpr qsizetype thumbnailTextLength = 500;

// A byte count as a file size: "Zero KB", "1 byte", "512 bytes", "2 KB", "1.5 MB", "2.25 GB"
// (thousands, as the desktop counts file sizes).
QString fileSizeText(qint64 bytes);
// The fallback's description: the size, " · ", the MIME type; for a picture too large to read,
// after a line that says so.
QString fallbackDescription(qint64 bytes, const QString &mimeType, bool tooLarge = false);
// A tile's status line: the size once the bytes are there, else the failure's call to retry;
// none while the bytes are on their way.
std::optional<QString> tileStatus(std::optional<qint64> byteCount, bool failed);
// A tile is tall for a picture or a PDF.
bool hasTallTile(const QString &mimeType);

} // namespace AttachmentRules
