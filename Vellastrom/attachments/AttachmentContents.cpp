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
    case AttachmentRules::Kind::picture:
        contents.picture = PictureReader::read(
            std::move(bytes), sheet ? sheetPictureSide : thumbnailPictureSide, Qt::KeepAspectRatio);
        contents.readable = !contents.picture.isNull();
        break;
    case AttachmentRules::Kind::pdf:
        if (std::shared_ptr<PdfFile> pdf = PdfFile::open(std::move(bytes))) {
            if (sheet) {
                contents.pdf = std::move(pdf);
            } else {
                const QSize pixels = pdf->pageSize(0)
                                         .scaled(thumbnailPageSide, thumbnailPageSide, Qt::KeepAspectRatio)
                                         .toSize()
                                         .expandedTo({1, 1});
                contents.picture = pdf->render(0, pixels);
            }
            contents.readable = true;
        }
        break;
    case AttachmentRules::Kind::text:
        if (std::optional<QString> text = utf8Text(bytes)) {
            if (sheet) {
                contents.pieces = TextChunks::split(*text);
            } else {
                qsizetype length = std::min(text->size(), AttachmentRules::thumbnailTextLength);
                // Never half a surrogate pair.
                if (length > 0 && length < text->size() && text->at(length - 1).isHighSurrogate())
                    --length;
                contents.excerpt = text->left(length);
            }
            contents.readable = true;
        }
        break;
    case AttachmentRules::Kind::other:
        break;
    }
    return contents;
}
