/*
 * Joins an attachment reader and a load failure into the single state that the sheet displays. A
 * new attachment goes to the reader, whose changed signal refills the page and text models and
 * then notifies the view. The state is not stored: it is worked out from the reader and the error
 * whenever it is asked for.
 */
#include "attachments/AttachmentPreview.h"

using namespace Qt::StringLiterals;

AttachmentPreview::AttachmentPreview(QObject *parent)
    : QObject(parent)
    , m_reader(AttachmentContents::Purpose::sheet)
    , m_pages(new PdfPages(this))
    , m_text(new TextPieceList(this))
{
    connect(&m_reader, &AttachmentReader::changed, this, &AttachmentPreview::readerChanged);
}

void AttachmentPreview::setAttachment(const AttachmentValue &attachment)
{
    m_reader.setAttachment(attachment);
}

void AttachmentPreview::setError(const QVariant &error)
{
    // Anything but a string, such as undefined from QML, means no failure. An empty string is
    // still a valid variant and so counts as one.
    const QVariant value = error.typeId() == QMetaType::QString ? error : QVariant();
    if (value == m_error)
        return;
    m_error = value;
    Q_EMIT errorChanged();
    // The error takes part in choosing the content: without bytes, setting it turns "loading" into
    // "unavailable".
    Q_EMIT contentChanged();
}

AttachmentRules::SheetContent AttachmentPreview::sheetContent() const
{
    const AttachmentValue &value = m_reader.attachment();
    return AttachmentRules::sheetContent(value.mimeType(), value.hasBytes(), m_reader.readable(), m_error.isValid());
}

QString AttachmentPreview::content() const
{
    switch (sheetContent()) {
    case AttachmentRules::SheetContent::picture:
        return u"picture"_s;
    case AttachmentRules::SheetContent::pdf:
        return u"pdf"_s;
    case AttachmentRules::SheetContent::text:
        return u"text"_s;
    case AttachmentRules::SheetContent::unavailable:
        return u"unavailable"_s;
    case AttachmentRules::SheetContent::fallback:
        return u"fallback"_s;
    case AttachmentRules::SheetContent::loading:
        break;
    }
    return u"loading"_s;
}

QString AttachmentPreview::fallbackDescription() const
{
    const AttachmentValue &value = m_reader.attachment();
    return AttachmentRules::fallbackDescription(
        value.bytes ? value.bytes->size() : 0, value.mimeType(), m_reader.contents().tooLarge);
}

void AttachmentPreview::readerChanged()
{
    // The models are filled before the signals go out, so a handler that reacts to them finds
    // pages and text of the same attachment. While a read runs the contents are empty, which
    // clears what the previous attachment left.
    m_pages->setFile(m_reader.contents().pdf);
    m_text->setPieces(m_reader.contents().pieces);
    Q_EMIT attachmentChanged();
    Q_EMIT contentChanged();
}
