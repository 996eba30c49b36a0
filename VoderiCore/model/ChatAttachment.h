#pragma once

#include "JSONValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// One file or image that the user adds to a message before sending it. The constructor keeps the
// invariants: data is never empty and at most maximumBytes long, and the name is one path
// component.
struct ChatAttachment
{
    static constexpr qsizetype maximumBytes = 10'485'760;
    static constexpr qsizetype maximumCount = 10;
    // The most bytes all attachments of one message may hold together.
    static constexpr qsizetype maximumTotalBytes = 20'971'520;

    // What the gateway answered to an image upload.
    struct UploadedPath
    {
        QString path;
        QString mimeType;

        friend bool operator==(const UploadedPath &, const UploadedPath &) = default;
    };

    QUuid id;
    QString name;
    QString mimeType;
    QByteArray data;

    // Throws AttachmentError size for empty data or data over maximumBytes. The name keeps only
    // its last path component; the MIME type is stored as given.
    ChatAttachment(QUuid id, const QString &name, QString mimeType, QByteArray data);

    // Throws AttachmentError count when one message would carry more than maximumCount
    // attachments or more than maximumTotalBytes together.
    static void checkLimits(const QList<ChatAttachment> &attachments);

    // The four image types an upload may carry, compared exactly.
    static bool isImageType(const QString &mimeType);
    bool isImage() const { return isImageType(mimeType); }

    // Reads the gateway's reply to uploading this attachment as an image: "attached" true, a
    // "path" with visible text (returned untrimmed) and an image type from "mime", else
    // "mime_type", else this attachment's own. Throws AttachmentError invalidUpload.
    UploadedPath uploadedPath(const JSONValue &reply) const;

    friend bool operator==(const ChatAttachment &, const ChatAttachment &) = default;
};
