/*
 * Computes rectangles for icon drawing from plain sizes, with no painter involved, in coordinates
 * where y grows downwards.
 */
#include "design/BotIconGeometry.h"

QRectF BotIconGeometry::workingDot(const QRectF &square, Qt::LayoutDirection direction)
{
    const qreal diameter = workingDotDiameter(square.width());
    const qreal x = direction == Qt::RightToLeft ? square.left() : square.right() - diameter;
    return {x, square.bottom() - diameter, diameter, diameter};
}

QRectF BotIconGeometry::centredSquare(const QRectF &frame, qreal side)
{
    return {frame.center().x() - side / 2, frame.center().y() - side / 2, side, side};
}

QRectF BotIconGeometry::coverSource(const QSizeF &picture, const QSizeF &frame)
{
    if (picture.isEmpty() || frame.isEmpty())
        return {QPointF(), picture};
    // The larger ratio makes both axes reach the frame: a 200×100 picture in a 50×50 frame gives
    // 0.5, so shown is 100×100, starting at (50, 0).
    const qreal scale = std::max(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF shown = frame / scale;
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown};
}
