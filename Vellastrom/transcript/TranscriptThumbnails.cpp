#include "transcript/TranscriptThumbnails.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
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
    const auto made = m_made.constFind(attachmentID);
    if (made != m_made.cend() && made->data == bytes)
        return made->url;
    const auto making = m_making.constFind(attachmentID);
    if (making == m_making.cend() || *making != bytes)
        start(attachmentID, bytes);
    return std::nullopt;
}

void TranscriptThumbnails::clear()
{
    m_made.clear();
    m_making.clear();
    ++m_generation;
}

void TranscriptThumbnails::start(const QString &attachmentID, const QByteArray &bytes)
{
    m_making.insert(attachmentID, bytes);
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(
        watcher, &QFutureWatcherBase::finished, this, [this, watcher, attachmentID, bytes, generation = m_generation] {
            watcher->deleteLater();
            // A newer job for the same attachment, or a clear(), makes this result stale.
            const auto making = m_making.constFind(attachmentID);
            if (generation != m_generation || making == m_making.cend() || *making != bytes)
                return;
            m_making.erase(making);
            m_made.insert(attachmentID, Thumbnail{bytes, watcher->result()});
            Q_EMIT thumbnailReady();
        });
    watcher->setFuture(QtConcurrent::run(&TranscriptThumbnails::make, bytes));
}

std::optional<QString> TranscriptThumbnails::make(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > largestSide)
        reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (qMax(image.width(), image.height()) > largestSide)
        image = image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white rather than on black.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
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
