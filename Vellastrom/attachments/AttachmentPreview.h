#pragma once

#include "attachments/AttachmentReader.h"
#include "attachments/AttachmentValue.h"
#include "attachments/PdfPages.h"
#include "attachments/TextPieceList.h"

#include <QImage>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// What the preview sheet shows of one attachment, from the bytes its presenter has and the
// failure of a load, if any: the picture, the PDF's pages, the text, "Preview unavailable" with the
// failure, the name with size and type, or "Loading preview…" (see AttachmentRules). The bytes are
// read off the GUI thread; meanwhile the sheet shows it is loading.
class AttachmentPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AttachmentValue attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    // The failure text of the presenter's load, or undefined.
    Q_PROPERTY(QVariant error READ error WRITE setError NOTIFY errorChanged)
    // "picture", "pdf", "text", "unavailable", "fallback" or "loading".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY contentChanged)
    Q_PROPERTY(PdfPages *pages READ pages CONSTANT)
    Q_PROPERTY(TextPieceList *text READ text CONSTANT)
    // The fallback's size and type.
    Q_PROPERTY(QString fallbackDescription READ fallbackDescription NOTIFY contentChanged)

public:
    explicit AttachmentPreview(QObject *parent = nullptr);

    const AttachmentValue &attachment() const { return m_reader.attachment(); }
    void setAttachment(const AttachmentValue &attachment);
    QVariant error() const { return m_error; }
    void setError(const QVariant &error);
    QString content() const;
    AttachmentRules::SheetContent sheetContent() const;
    QImage picture() const { return m_reader.contents().picture; }
    PdfPages *pages() const { return m_pages; }
    TextPieceList *text() const { return m_text; }
    QString fallbackDescription() const;

Q_SIGNALS:
    void attachmentChanged();
    void errorChanged();
    void contentChanged();

private:
    void readerChanged();

    AttachmentReader m_reader;
    QVariant m_error;
    PdfPages *m_pages;
    TextPieceList *m_text;
};
