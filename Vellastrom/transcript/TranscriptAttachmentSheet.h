#pragma once

#include "attachments/AttachmentSheetModel.h"
#include "transcript/TranscriptSource.h"

#include <QPointer>

// The preview sheet the web transcript opens when the page asks to preview an attachment: the
// bytes and failures are those of the transcript's chat, and the sheet's loads go to it.
class TranscriptAttachmentSheet : public AttachmentSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TranscriptSource *source READ source WRITE setSource NOTIFY sourceChanged)

public:
    using AttachmentSheetModel::AttachmentSheetModel;

    TranscriptSource *source() const { return m_source; }
    void setSource(TranscriptSource *source);
    bool canRetry() const override { return true; }

Q_SIGNALS:
    void sourceChanged();

protected:
    std::optional<QByteArray> fetchedBytes(const QString &attachmentID) const override;
    std::optional<QString> failure(const QString &attachmentID) const override;
    void load(const MessageAttachment &attachment, bool retry) override;

private:
    QPointer<TranscriptSource> m_source;
};
