#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// Small JPEG previews of image attachments for the transcript page, made off the GUI thread and
// kept per attachment id. The bytes a thumbnail was made from are held only while the chat still
// offers them; after that only the thumbnail and a digest of its bytes stay, so that the chat's
// preview cache bounds the memory pictures take and a picture it let go keeps its thumbnail.
class TranscriptThumbnails : public QObject
{
    Q_OBJECT

public:
    explicit TranscriptThumbnails(QObject *parent = nullptr);

    // The data URL of the thumbnail of these bytes. None while the first one for the attachment is
    // being made (thumbnailReady() follows) and none for bytes that are no picture, which are not
    // tried again until they change. While other bytes are checked, the older thumbnail serves.
    std::optional<QString> thumbnail(const QString &attachmentID, const QByteArray &bytes);
    // The thumbnail made earlier for an attachment whose bytes the chat no longer offers.
    std::optional<QString> thumbnail(const QString &attachmentID);
    // Lets go of the bytes of every attachment not looked up since the last call: its row left.
    void releaseSourcesNotLookedUp();
    // Forgets every thumbnail; those still being made are dropped when they are done.
    void clear();

    // A "data:image/jpeg;base64," URL of the picture, upright and at most 480 pixels on its longer
    // side, or none when the bytes do not decode or the picture is too large to read (see
    // PictureReader). Safe on any thread.
    static std::optional<QString> make(const QByteArray &bytes);

Q_SIGNALS:
    // A thumbnail is new or changed.
    void thumbnailReady();

private:
    struct Thumbnail
    {
        // Held while the chat offers the same bytes: comparing them is then one pointer check.
        QByteArray source;
        QByteArray digest;
        std::optional<QString> url;
    };
    struct Made
    {
        QByteArray digest;
        // Set when the digest differed from the one given, or none was given.
        std::optional<std::optional<QString>> url;
    };

    void start(const QString &attachmentID, const QByteArray &bytes, const QByteArray &knownDigest);
    static Made makeUnlessKnown(const QByteArray &bytes, const QByteArray &knownDigest);

    QHash<QString, Thumbnail> m_made;
    struct Job
    {
        QByteArray bytes;
        quint64 number = 0;
    };

    // The running job of each attachment id.
    QHash<QString, Job> m_making;
    quint64 m_jobCount = 0;
    QSet<QString> m_lookedUp;
    // Raised by clear(), so that jobs started before it are dropped.
    quint64 m_generation = 0;
};
