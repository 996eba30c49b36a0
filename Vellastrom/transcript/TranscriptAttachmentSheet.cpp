/*
 * Feeds the attachment sheet from a TranscriptSource: lookups read the source's previews and
 * errors, loads are passed on to it, and its transcriptChanged signal triggers storeChanged().
 * Without a source, lookups find nothing and loads do nothing.
 */
#include "transcript/TranscriptAttachmentSheet.h"

void TranscriptAttachmentSheet::setSource(TranscriptSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &TranscriptSource::transcriptChanged, this, &TranscriptAttachmentSheet::storeChanged);
    // Called directly as well, since switching sources changes the answers without any signal from
    // the new one.
    storeChanged();
    Q_EMIT sourceChanged();
}

std::optional<QByteArray> TranscriptAttachmentSheet::fetchedBytes(const QString &attachmentID) const
{
    if (!m_source)
        return std::nullopt;
    const QHash<QString, QByteArray> previews = m_source->attachmentPreviews();
    const auto found = previews.constFind(attachmentID);
    // An attachment present with empty bytes still yields a value; only a missing entry yields
    // none.
    return found == previews.cend() ? std::nullopt : std::optional<QByteArray>(*found);
}

std::optional<QString> TranscriptAttachmentSheet::failure(const QString &attachmentID) const
{
    if (!m_source)
        return std::nullopt;
    const QHash<QString, QString> errors = m_source->attachmentErrors();
    const auto found = errors.constFind(attachmentID);
    return found == errors.cend() ? std::nullopt : std::optional<QString>(*found);
}

void TranscriptAttachmentSheet::load(const MessageAttachment &attachment, bool retry)
{
    if (m_source)
        m_source->loadAttachmentPreview(attachment, retry);
}
