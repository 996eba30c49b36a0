#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct ChatAttachment;

// A file or image that belongs to a chat message as the transcript shows it: listed by the
// server, sent by the user, or named by a path in the message text.
struct MessageAttachment
{
    struct Extraction;

    QString id;
    QString name;
    QString mimeType;
    std::optional<QString> path;
    std::optional<QByteArray> data;

    MessageAttachment() = default;
    // An attachment the user has just sent: its UUID (upper case) as id, no path.
    explicit MessageAttachment(const ChatAttachment &attachment);
    // A file on the server: id and path are the path; the name defaults to the path's last
    // component and the MIME type to mime() of the path.
    MessageAttachment(const QString &path, std::optional<QString> mimeType, std::optional<QString> name,
        std::optional<QByteArray> data);

    bool isImage() const { return mimeType.startsWith(u"image/"); }
    bool isPDF() const { return mimeType == u"application/pdf"; }
    bool isText() const;

    // The MIME type for a file name or path, by its extension (any letter case);
    // "application/octet-stream" for an unknown or missing extension.
    static QString mime(const QString &pathOrName);

    // The bytes of a "data:…;base64," URL: at most 13,985,109 bytes of UTF-8 text, strict padded
    // base64, 1 to 10,485,760 decoded bytes. Throws AttachmentError unavailablePreview.
    static QByteArray decodeDataURL(const QString &url);
    // The same rules without an error: no bytes when any check fails.
    static std::optional<QByteArray> dataURLBytes(const QString &url);

    // Takes "[Image attached at: …]" references and whole "@file:…" / "@image:…" lines out of
    // user text (URLs stay); the text comes back trimmed.
    static Extraction extractReferences(const QString &text);
    // Takes the "MEDIA: /absolute/path" directive lines outside code fences out of reply text;
    // the text comes back trimmed.
    static Extraction mediaAttachments(const QString &text);

    friend bool operator==(const MessageAttachment &, const MessageAttachment &) = default;
};

// Message text with the attachment references taken out, and what they named. Defined once
// MessageAttachment is complete, so that its list compares.
struct MessageAttachment::Extraction
{
    QString text;
    QList<MessageAttachment> attachments;

    friend bool operator==(const Extraction &, const Extraction &) = default;
};
