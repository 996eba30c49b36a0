#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Small JPEG previews of image attachments for the transcript page, made off the GUI thread and
// kept per attachment id together with the bytes they were made from.
class TranscriptThumbnails : public QObject
{
    Q_OBJECT

public:
    explicit TranscriptThumbnails(QObject *parent = nullptr);

    // The data URL of the thumbnail of these bytes. None while it is being made (thumbnailReady()
    // follows) and none for bytes that are no picture, which are not tried again until they change.
    std::optional<QString> thumbnail(const QString &attachmentID, const QByteArray &bytes);
    // Forgets every thumbnail; those still being made are dropped when they are done.
    void clear();

    // A "data:image/jpeg;base64," URL of the picture, upright and at most 480 pixels on its longer
    // side, or none when the bytes do not decode. Safe on any thread.
    static std::optional<QString> make(const QByteArray &bytes);

Q_SIGNALS:
    void thumbnailReady();

private:
    struct Thumbnail
    {
        QByteArray data;
        std::optional<QString> url;
    };

    void start(const QString &attachmentID, const QByteArray &bytes);

    QHash<QString, Thumbnail> m_made;
    // The bytes each running job was given, by attachment id.
    QHash<QString, QByteArray> m_making;
    // Raised by clear(), so that jobs started before it are dropped.
    quint64 m_generation = 0;
};
