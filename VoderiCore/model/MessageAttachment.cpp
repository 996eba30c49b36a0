/*
 * Builds message attachments from sent files or server paths, derives a MIME type from the
 * extension, and decodes base64 data URLs. The kind tests look only at the stored MIME type, so a
 * wrong type given by the caller is not corrected from the name or data. URL decoding has one set
 * of checks, in dataURLBytes(); decodeDataURL() only turns its empty result into an exception.
 */
#include "MessageAttachment.h"

#include "AttachmentError.h"
#include "ChatAttachment.h"
#include "FilePathText.h"
#include "text/StrictBase64.h"
#include "text/UuidText.h"

namespace {

// 10,485,760 × 4 / 3, rounded down, plus room for the header.
constexpr qsizetype maximumDataURLBytes = 13'985'109;

// The length of the text in UTF-8 without converting it; stops counting past the limit.
qsizetype utf8Length(QStringView text, qsizetype limit)
{
    // The result is exact only up to the limit; past it, the count may overshoot by as much as 4.
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size() && length <= limit; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

} // namespace

MessageAttachment::MessageAttachment(const ChatAttachment &attachment)
    : id(uuidText(attachment.id))
    , name(attachment.name)
    , mimeType(attachment.mimeType)
    , data(attachment.data)
{ }

// Inside the initialisers these names mean the parameters, not the members. Only an absent
// optional gets the default; an empty string that is present is kept.
MessageAttachment::MessageAttachment(
    const QString &path, std::optional<QString> mimeType, std::optional<QString> name, std::optional<QByteArray> data)
    : id(path)
    , name(name ? std::move(*name) : lastPathComponent(path))
    , mimeType(mimeType ? std::move(*mimeType) : mime(path))
    , path(path)
    , data(std::move(data))
{ }

bool MessageAttachment::isText() const
{
    return mimeType.startsWith(u"text/") || mimeType == u"application/json" || mimeType == u"application/xml";
}

QString MessageAttachment::mime(const QString &pathOrName)
{
    const QString extension = pathExtension(pathOrName).toLower();
    if (extension == u"jpg" || extension == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (extension == u"png")
        return QStringLiteral("image/png");
    if (extension == u"gif")
        return QStringLiteral("image/gif");
    if (extension == u"webp")
        return QStringLiteral("image/webp");
    if (extension == u"heic" || extension == u"heif")
        return QStringLiteral("image/heic");
    if (extension == u"pdf")
        return QStringLiteral("application/pdf");
    if (extension == u"txt" || extension == u"md" || extension == u"csv" || extension == u"log" || extension == u"swift"
        || extension == u"py" || extension == u"js" || extension == u"yaml" || extension == u"yml")
        return QStringLiteral("text/plain");
    if (extension == u"json")
        return QStringLiteral("application/json");
    if (extension == u"xml")
        return QStringLiteral("application/xml");
    // mediaAttachments() leaves a directive line in the text when its path gets this fallback, so
    // adding an extension above also changes which lines become attachments.
    return QStringLiteral("application/octet-stream");
}

std::optional<QByteArray> MessageAttachment::dataURLBytes(const QString &url)
{
    if (!url.startsWith(u"data:"))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    // The first comma ends the header, and the marker must stand directly before it, in lower
    // case.
    if (comma < 0 || !QStringView(url).first(comma).endsWith(u";base64"))
        return std::nullopt;
    // Every UTF-16 unit is at least one UTF-8 byte, so a longer text is over the limit at once.
    if (url.size() > maximumDataURLBytes || utf8Length(url, maximumDataURLBytes) > maximumDataURLBytes)
        return std::nullopt;
    // Base64 is ASCII; any other character becomes a byte outside the alphabet and fails.
    auto bytes = decodeStrictBase64(QStringView(url).sliced(comma + 1).toLatin1());
    // The text limit alone does not bound the data: after the 13-character header "data:;base64,"
    // there is room for 13,985,096 base64 characters, which decode to 10,488,822 bytes.
    if (!bytes || bytes->isEmpty() || bytes->size() > ChatAttachment::maximumBytes)
        return std::nullopt;
    return bytes;
}

QByteArray MessageAttachment::decodeDataURL(const QString &url)
{
    auto bytes = dataURLBytes(url);
    if (!bytes)
        throw AttachmentError(AttachmentError::Kind::unavailablePreview);
    return std::move(*bytes);
}
