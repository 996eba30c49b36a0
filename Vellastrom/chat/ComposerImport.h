#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Conversation;

// The composer's imports into the conversation's draft: dropped files and images, files chosen
// in the file dialog, and a picture chosen in the photo dialog. Each attachment reaches the draft
// the moment it is ready; failures become the conversation's error. One import runs at a time.
class ComposerImport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)

public:
    using QObject::QObject;

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);
    bool isImporting() const { return m_isImporting; }

    // Dropped items, each {url} for a link or file or {data, name, mimeType} for image data: the
    // files when there are any, else the image data. Refused
    // (false) when the composer takes no attachments, nothing is importable, or the draft would
    // hold more than 10 files, which is reported; otherwise the import starts and it returns
    // true. Each failure is reported and the next item imported.
    Q_INVOKABLE bool importDropped(const QVariantList &items, bool acceptsAttachments);
    // Whether a dialog of that QtQuick.Dialogs type can be made here; when not, why becomes the
    // conversation's error.
    Q_INVOKABLE bool canOpenDialog(const QString &type);
    // Files from the file dialog, in order (their folder is where it opens next); the first failure is reported and
    // ends the import.
    Q_INVOKABLE void importFiles(const QList<QUrl> &urls);
    // Takes the attachment with that id (its text form) out of the draft.
    Q_INVOKABLE void removeAttachment(const QString &attachmentID);
    // A picture from the photo dialog, as "Photo.jpg" (its folder is where it opens next).
    Q_INVOKABLE void importPhoto(const QUrl &url);
    // The draft's attachment with that id (its text form) with its bytes, as its chip's thumbnail
    // and preview take it (an attachmentValue); undefined when the draft has none such.
    Q_INVOKABLE QVariant attachmentValue(const QString &attachmentID) const;

Q_SIGNALS:
    void conversationChanged();
    void isImportingChanged();

private:
    // A file (url) or dropped bytes; a photo is re-encoded as JPEG.
    struct Item
    {
        QUrl url;
        QByteArray data;
        QString name;
        QString mimeType;
        bool isPhoto = false;
    };

    QCoro::Task<void> importItems(QList<Item> items, bool stopAtFailure);
    void setImporting(bool importing);

    QPointer<Conversation> m_conversation;
    bool m_isImporting = false;
};
