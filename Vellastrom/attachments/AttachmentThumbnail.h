#pragma once

#include "attachments/AttachmentReader.h"
#include "attachments/AttachmentValue.h"

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// What the thumbnail of one attachment in a tile or a chip shows: the picture, the PDF's first
// page, the first 500 characters of a text, or a symbol for its type while nothing else can be
// shown (see AttachmentRules). The bytes are read off the GUI thread.
class AttachmentThumbnail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // An attachmentValue; anything else shows nothing but a symbol.
    Q_PROPERTY(QVariant attachment READ attachmentVariant WRITE setAttachmentVariant NOTIFY attachmentChanged)
    // "picture" (a PDF's page included), "text" or "symbol".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY contentChanged)
    Q_PROPERTY(QString excerpt READ excerpt NOTIFY contentChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY attachmentChanged)

public:
    explicit AttachmentThumbnail(QObject *parent = nullptr);

    const AttachmentValue &attachment() const { return m_reader.attachment(); }
    void setAttachment(const AttachmentValue &attachment);
    AttachmentRules::ThumbnailContent thumbnailContent() const;
    QString content() const;
    QImage picture() const { return m_reader.contents().picture; }
    QString excerpt() const { return m_reader.contents().excerpt; }
    QString symbol() const { return AttachmentRules::thumbnailSymbol(m_reader.attachment().mimeType()); }

private:
    QVariant attachmentVariant() const { return QVariant::fromValue(attachment()); }
    void setAttachmentVariant(const QVariant &value) { setAttachment(value.value<AttachmentValue>()); }

Q_SIGNALS:
    void attachmentChanged();
    void contentChanged();

private:
    AttachmentReader m_reader;
};
