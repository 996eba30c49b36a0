/*
 * Converts an attachment's raw bytes into the one form its view needs, chosen by kind and purpose.
 * Each call starts from an empty result, fills the fields of a single branch and sets readable
 * last, so a failed decode comes back as an unreadable result. Nothing is shared between calls.
 */
#include "attachments/AttachmentContents.h"

#include "design/PictureReader.h"
#include "support/TextChunks.h"

#include <QStringDecoder>

namespace {

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end is an error, not a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The conversion runs when the decoder's result becomes a QString, so the error flag means
    // something only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

AttachmentContents AttachmentContents::read(AttachmentRules::Kind kind, QByteArray bytes, Purpose purpose)
{
    AttachmentContents contents;
    const bool sheet = purpose == Purpose::sheet;
    switch (kind) {
    case AttachmentRules::Kind::picture: {
        PictureReader::Picture picture = PictureReader::read(
            std::move(bytes), sheet ? sheetPictureSide : thumbnailPictureSide, Qt::KeepAspectRatio);
        contents.picture = std::move(picture.image);
        contents.tooLarge = picture.tooLarge;
        // A picture that was refused for its size is null as well, so tooLarge is what tells it
        // apart from a damaged one.
        contents.readable = !contents.picture.isNull();
        break;
    }
    case AttachmentRules::Kind::pdf:
        if (sheet) {
            contents.pdf = PdfFile::open(std::move(bytes));
            contents.readable = contents.pdf != nullptr;
        } else {
            contents.picture = PdfFile::drawFirstPage(std::move(bytes), thumbnailPageBox);
            contents.readable = !contents.picture.isNull();
        }
        break;
    case AttachmentRules::Kind::text:
        if (std::optional<QString> text = utf8Text(bytes)) {
            if (sheet) {
                contents.pieces = TextChunks::split(*text);
            } else {
                // Lengths count UTF-16 units. If the 500th unit of a longer text is the first half
                // of a pair, the excerpt ends after 499.
                qsizetype length = std::min(text->size(), AttachmentRules::thumbnailTextLength);
                // Never half a surrogate pair.
                if (length > 0 && length < text->size() && text->at(length - 1).isHighSurrogate())
                    --length;
                contents.excerpt = text->left(length);
            }
            // An empty text decodes without error, so it counts as readable with nothing to show.
            contents.readable = true;
        }
        break;
    case AttachmentRules::Kind::other:
        break;
    }
    return contents;
}
