/*
 * Gives a tile its small view of an attachment by passing the value to a reader set to thumbnail
 * size. The kind of content is worked out from the reader's present state at each call, so it
 * follows the reader's changed signal.
 */
#include "attachments/AttachmentThumbnail.h"

using namespace Qt::StringLiterals;

AttachmentThumbnail::AttachmentThumbnail(QObject *parent)
    : QObject(parent)
    , m_reader(AttachmentContents::Purpose::thumbnail)
{
    connect(&m_reader, &AttachmentReader::changed, this, [this] {
        // The reader has one signal for a new attachment and for a finished read, so both
        // properties are announced each time.
        Q_EMIT attachmentChanged();
        Q_EMIT contentChanged();
    });
}

void AttachmentThumbnail::setAttachment(const AttachmentValue &attachment)
{
    m_reader.setAttachment(attachment);
}

AttachmentRules::ThumbnailContent AttachmentThumbnail::thumbnailContent() const
{
    const AttachmentValue &value = m_reader.attachment();
    return AttachmentRules::thumbnailContent(value.mimeType(), value.hasBytes(), m_reader.readable());
}

QString AttachmentThumbnail::content() const
{
    switch (thumbnailContent()) {
    case AttachmentRules::ThumbnailContent::picture:
    // For a thumbnail the reader has already drawn a PDF's first page into an image, so the view
    // treats both alike.
    case AttachmentRules::ThumbnailContent::pdfPage:
        return u"picture"_s;
    case AttachmentRules::ThumbnailContent::text:
        return u"text"_s;
    case AttachmentRules::ThumbnailContent::symbol:
        break;
    }
    return u"symbol"_s;
}
