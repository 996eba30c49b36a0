/*
 * Runs picture decodes on a worker thread and takes the results back on this object's thread.
 * decode() remembers the latest request and numbers it; setPhoto() publishes a state and signals
 * only a real change.
 */
#include "design/BotPhotoDecoder.h"

#include "design/BotIconGeometry.h"
#include "design/PictureReader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

void BotPhotoDecoder::decode(const std::optional<QByteArray> &data, QSize pixels)
{
    if (!data || data->isEmpty()) {
        m_request.reset();
        ++m_generation;
        setPhoto({});
        return;
    }
    Request request{*data, pixels};
    if (request == m_request)
        return;
    const bool sameData = m_request && m_request->data == request.data;
    m_request = request;
    // Starting a newer request outdates the running ones, whose results are then dropped on
    // arrival.
    const quint64 generation = ++m_generation;
    if (!sameData)
        setPhoto({BotIconPhoto::State::decoding, {}});
    // New data stays at decoding until a call brings a real size.
    if (pixels.isEmpty())
        return;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QImage image = watcher->result();
        if (image.isNull())
            setPhoto({});
        else
            setPhoto({BotIconPhoto::State::decoded, image});
    });
    watcher->setFuture(QtConcurrent::run(&BotPhotoDecoder::decodeCovering, request.data, pixels));
}

QImage BotPhotoDecoder::decodeCovering(QByteArray data, QSize pixels)
{
    // Asks for twice the longer side: 80 for 40×30 pixels.
    const QImage image = PictureReader::read(
        std::move(data), 2 * std::max(pixels.width(), pixels.height()), Qt::KeepAspectRatioByExpanding)
                             .image;
    if (image.isNull())
        return {};
    // Rounding outwards can pass the picture's edge, and copy() would fill that part with
    // transparent pixels.
    const QRect source = BotIconGeometry::coverSource(image.size(), pixels).toAlignedRect() & image.rect();
    return image.copy(source)
        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void BotPhotoDecoder::setPhoto(BotIconPhoto photo)
{
    if (photo.state == m_photo.state && photo.image == m_photo.image)
        return;
    m_photo = std::move(photo);
    Q_EMIT photoChanged();
}
