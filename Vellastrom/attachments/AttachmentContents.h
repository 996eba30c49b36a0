#pragma once

#include "attachments/AttachmentRules.h"
#include "attachments/PdfFile.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <memory>

// An attachment's bytes read as what its MIME type says they are, for the preview sheet or for a
// thumbnail. Reading is blocking and runs on a worker thread.
struct AttachmentContents
{
    enum class Purpose { sheet, thumbnail };

    // Whether the bytes read as their kind (always false for a kind that is not read).
    bool readable = false;
    // The bytes are a picture, too large to read.
    bool tooLarge = false;
    // A picture: fitting the sheet's largest size, or the thumbnail's; a PDF's first page for the
    // thumbnail.
    QImage picture;
    // A PDF, for the sheet.
    std::shared_ptr<PdfFile> pdf;
    // A text: in pieces for the sheet (see TextChunks), its first characters for the thumbnail.
    QStringList pieces;
    QString excerpt;

    static AttachmentContents read(AttachmentRules::Kind kind, QByteArray bytes, Purpose purpose);

    // The longest side a picture is read with: enough for the sheet at its largest (960 points)
    // and a thumbnail, each at twice its size. A PDF's thumbnail page is drawn to fit a tall tile
    // at twice its size.
    static constexpr int sheetPictureSide = 2048;
    static constexpr int thumbnailPictureSide = 480;
    static constexpr QSize thumbnailPageBox{480, 340};
};
