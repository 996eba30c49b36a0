#include "design/SmoothClip.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

void SmoothClip::paint(QPainter &painter, const QPainterPath &clip, const std::function<void(QPainter &)> &draw)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRect pixels = toDevice.mapRect(clip.boundingRect()).toAlignedRect();
    if (pixels.isEmpty())
        return;
    const QTransform toLayer = toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y());
    QImage mask(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setTransform(toLayer);
        maskPainter.fillPath(clip, Qt::black);
    }
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.setTransform(toLayer);
        draw(layerPainter);
        // Composition modes act only where the source paints: the mask covers the whole layer,
        // so what lies outside the path is cleared too.
        layerPainter.resetTransform();
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawImage(0, 0, mask);
    }
    // Back in device pixels: the world transform is undone, the device's own scale is not.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    layer.setDevicePixelRatio(ratio);
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(QPointF(pixels.topLeft()) / ratio, layer);
    painter.restore();
}
