/*
 * Scales a decoded picture to the pixels it covers on screen. The target follows from the fitted
 * rectangle and the pixel ratio, capped at the picture's own size; a worker does the scaling.
 */
#include "attachments/PictureView.h"

#include <cmath>

PictureView::PictureView(QQuickItem *parent)
    : DrawingItem(parent)
{ }

void PictureView::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    restartDrawing();
    requestDrawing();
    Q_EMIT imageChanged();
}

QRectF PictureView::fittedRect(QSizeF picture, QRectF box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    // A picture of 400 by 200 in a box of 100 by 100 becomes 100 by 50, placed 25 below the top.
    return {box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
        fitted.width(), fitted.height()};
}

QSize PictureView::wantedPixels() const
{
    const QSizeF shown = drawingRect().size() * pixelRatio();
    // Never more pixels than the picture has.
    return QSize(int(std::ceil(shown.width())), int(std::ceil(shown.height()))).boundedTo(m_image.size());
}

void PictureView::requestDrawing()
{
    const QSize pixels = wantedPixels();
    if (isBusy() || m_image.isNull() || !window() || pixels.isEmpty() || drawing().size() == pixels)
        return;
    // At its full size the picture itself serves, with no worker and no wait.
    if (pixels == m_image.size())
        setDrawing(m_image);
    else
        startDrawing([image = m_image, pixels] {
            return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
}
