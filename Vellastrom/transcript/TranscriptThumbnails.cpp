/*
 * Makes small JPEG data URLs from image bytes on worker threads and keeps them by attachment id. A
 * lookup answers from m_made at once and, when it is handed bytes in a buffer it doesn't hold,
 * starts a job that hashes them and decodes them only if the digest is new. The finished handler
 * runs back on this object's thread, stores the result and signals a changed URL. Lookups also
 * note their ids in m_lookedUp, so releaseSourcesNotLookedUp() belongs after a full round of them.
 */
#include "transcript/TranscriptThumbnails.h"

#include "design/PictureReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

constexpr int largestSide = 480;

} // namespace

TranscriptThumbnails::TranscriptThumbnails(QObject *parent)
    : QObject(parent)
{ }

std::optional<QString> TranscriptThumbnails::thumbnail(const QString &attachmentID, const QByteArray &bytes)
{
    m_lookedUp.insert(attachmentID);
    const auto making = m_making.constFind(attachmentID);
    // isSharedWith() compares buffers, not contents, so it costs the same for large pictures.
    // Equal bytes in another buffer count as different here, and the digest settles it later.
    const bool beingMade = making != m_making.cend() && making->bytes.isSharedWith(bytes);
    const auto made = m_made.find(attachmentID);
    if (made == m_made.end()) {
        if (!beingMade)
            start(attachmentID, bytes, {});
        return std::nullopt;
    }
    if (made->source.isSharedWith(bytes))
        return made->url;
    // Other bytes, or the same ones fetched again: their digest tells.
    made->source = QByteArray();
    if (!beingMade)
        start(attachmentID, bytes, made->digest);
    return made->url;
}

std::optional<QString> TranscriptThumbnails::thumbnail(const QString &attachmentID)
{
    m_lookedUp.insert(attachmentID);
    const auto made = m_made.find(attachmentID);
    if (made == m_made.end())
        return std::nullopt;
    // The digest stays, so if the bytes are offered again they are hashed but not decoded.
    made->source = QByteArray();
    return made->url;
}

void TranscriptThumbnails::releaseSourcesNotLookedUp()
{
    for (auto made = m_made.begin(); made != m_made.end(); ++made) {
        if (!m_lookedUp.contains(made.key()))
            made->source = QByteArray();
    }
    m_lookedUp.clear();
}

void TranscriptThumbnails::clear()
{
    m_made.clear();
    m_making.clear();
    m_lookedUp.clear();
    ++m_generation;
}

void TranscriptThumbnails::start(const QString &attachmentID, const QByteArray &bytes, const QByteArray &knownDigest)
{
    // Replacing the entry doesn't stop an older job. If jobs 1 and 2 run for one attachment, job 1
    // finds number 2 stored when it ends and drops its result.
    const quint64 number = ++m_jobCount;
    m_making.insert(attachmentID, Job{bytes, number});
    auto *watcher = new QFutureWatcher<Made>(this);
    // Connected before setFuture(), so that even a job that ends at once is noticed.
    connect(
        watcher, &QFutureWatcherBase::finished, this, [this, watcher, attachmentID, number, generation = m_generation] {
            watcher->deleteLater();
            // A newer job for the same attachment, or a clear(), makes this result stale.
            const auto making = m_making.constFind(attachmentID);
            if (generation != m_generation || making == m_making.cend() || making->number != number)
                return;
            const QByteArray bytes = making->bytes;
            m_making.erase(making);
            const Made result = watcher->result();
            // Stored even when no picture came out: the digest then keeps the same bytes from
            // being decoded again.
            Thumbnail &thumbnail = m_made[attachmentID];
            thumbnail.source = bytes;
            thumbnail.digest = result.digest;
            // No new URL: the same picture as before, fetched again.
            if (!result.url || thumbnail.url == *result.url)
                return;
            thumbnail.url = *result.url;
            Q_EMIT thumbnailReady();
        });
    watcher->setFuture(QtConcurrent::run(&TranscriptThumbnails::makeUnlessKnown, bytes, knownDigest));
}

TranscriptThumbnails::Made TranscriptThumbnails::makeUnlessKnown(const QByteArray &bytes, const QByteArray &knownDigest)
{
    Made made{QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), std::nullopt};
    // The outer optional stays empty for a known digest; an inner empty one means the bytes gave
    // no thumbnail.
    if (made.digest != knownDigest)
        made.url = make(bytes);
    return made;
}

std::optional<QString> TranscriptThumbnails::make(const QByteArray &bytes)
{
    QImage image = PictureReader::read(bytes, largestSide, Qt::KeepAspectRatio).image;
    if (image.isNull())
        return std::nullopt;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white rather than on black.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // The temporary painter ends with this statement, so painting is finished before the image
        // is moved.
        QPainter(&opaque).drawImage(0, 0, image);
        image = std::move(opaque);
    }
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    if (!writer.write(image))
        return std::nullopt;
    return u"data:image/jpeg;base64,"_s + QString::fromLatin1(output.data().toBase64());
}
