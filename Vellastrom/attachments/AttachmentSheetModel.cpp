/*
 * Holds the attachment chosen for the sheet and works out its bytes and failure anew at each
 * request. Opening, closing and a derived store all report through storeChanged, which compares
 * with what was last announced and signals only a difference. The store hooks here return nothing
 * and load nothing; a derived class overrides them and calls storeChanged when its data changes.
 */
#include "attachments/AttachmentSheetModel.h"

AttachmentSheetModel::AttachmentSheetModel(QObject *parent)
    : QObject(parent)
{ }

AttachmentValue AttachmentSheetModel::attachment() const
{
    if (!m_selected)
        return {};
    // The bytes are filled into a copy. The selection stays as it was opened, so bytes that the
    // store fetches later are picked up by the next call.
    AttachmentValue value = *m_selected;
    if (!value.bytes)
        value.bytes = value.attachment.data;
    if (!value.bytes)
        value.bytes = fetchedBytes(value.attachment.id);
    return value;
}

std::optional<QString> AttachmentSheetModel::error() const
{
    return m_selected ? failure(m_selected->attachment.id) : std::nullopt;
}

QVariant AttachmentSheetModel::errorValue() const
{
    const std::optional<QString> text = error();
    return text ? QVariant(*text) : QVariant();
}

void AttachmentSheetModel::open(const AttachmentValue &attachment)
{
    if (attachment.isEmpty())
        return;
    const bool wasOpen = isOpen();
    // The selection must be set before storeChanged, which reads it through attachment(). Opening
    // another attachment while the sheet is open changes the attachment but does not signal isOpen
    // again.
    m_selected = attachment;
    storeChanged();
    if (!wasOpen)
        Q_EMIT isOpenChanged();
    // The sheet asks for the bytes when it is shown, a recorded failure included.
    load(attachment.attachment, true);
}

void AttachmentSheetModel::close()
{
    if (!m_selected)
        return;
    m_selected.reset();
    storeChanged();
    Q_EMIT isOpenChanged();
}

void AttachmentSheetModel::retry()
{
    if (m_selected)
        load(m_selected->attachment, true);
}

std::optional<QByteArray> AttachmentSheetModel::fetchedBytes(const QString &) const
{
    return std::nullopt;
}

std::optional<QString> AttachmentSheetModel::failure(const QString &) const
{
    return std::nullopt;
}

void AttachmentSheetModel::load(const MessageAttachment &, bool) { }

void AttachmentSheetModel::storeChanged()
{
    const AttachmentValue shown = attachment();
    // Buffers are compared by address, not content, which stays cheap for large files; equal bytes
    // in a new buffer count as a change.
    const bool same = shown.attachment.id == m_shown.attachment.id
        && shown.bytes.has_value() == m_shown.bytes.has_value()
        && (!shown.bytes || shown.bytes->constData() == m_shown.bytes->constData());
    m_shown = shown;
    if (!same || errorValue() != m_lastError) {
        m_lastError = errorValue();
        Q_EMIT attachmentChanged();
    }
}
