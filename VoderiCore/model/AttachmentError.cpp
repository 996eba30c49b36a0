/*
 * Gives each kind of attachment failure its fixed text, which the constructor hands to Error, and
 * hashes an error by its kind alone, in step with the equality operator.
 */
#include "AttachmentError.h"

#include <QHashFunctions>

namespace {

QString attachmentText(AttachmentError::Kind kind)
{
    using enum AttachmentError::Kind;
    switch (kind) {
    // The limits are spelled out in these texts, so they must follow ChatAttachment's constants by
    // hand: 10'485'760 bytes is the 10 MB here.
    case size:
        return QStringLiteral("Choose a nonempty file up to 10 MB.");
    case count:
        return QStringLiteral("Attach up to 10 files, with a combined size of 20 MB.");
    case unreadableImage:
        return QStringLiteral("This photo could not be read. Try choosing it again or exporting it as JPEG or PNG.");
    case unreadableFile:
        return QStringLiteral("This file could not be read. Choose a regular file or image and try again.");
    case invalidUpload:
        return QStringLiteral(
            "Voderi did not return a usable attachment path. Your draft and attachment have been kept.");
    case unavailablePreview:
        return QStringLiteral("The attachment preview is not available from this server.");
    }
    return {};
}

} // namespace

AttachmentError::AttachmentError(Kind kind)
    : Error(attachmentText(kind))
    , m_kind(kind)
{ }

size_t qHash(const AttachmentError &error, size_t seed)
{
    return qHash(int(error.kind()), seed);
}
