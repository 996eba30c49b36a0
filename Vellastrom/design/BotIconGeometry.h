#pragma once

#include <QRectF>

// The proportions of bot icons, all relative to the icon's side (or the width offered).
class BotIconGeometry
{
public:
    static constexpr qreal cornerRadius(qreal side) { return 0.32 * side; }
    static constexpr qreal workingDotDiameter(qreal side) { return 0.22 * side; }
    // The working dot's rim, centred on its edge: half of it reaches past the icon's square.
    static constexpr qreal workingDotRimWidth = 2;
    static constexpr qreal overhang = workingDotRimWidth / 2;
    // A symbol is drawn as large as text of 0.48 × the width; the stand-in for a missing photo
    // at 0.4 × the width.
    static constexpr qreal symbolSide(qreal width) { return 0.48 * width; }
    static constexpr qreal photoSymbolSide(qreal width) { return 0.4 * width; }

    // The working dot's frame: at the bottom-trailing corner of the icon's square.
    static QRectF workingDot(const QRectF &square, Qt::LayoutDirection direction);
    // A square of the side centred in the frame (it may stick out of a low frame).
    static QRectF centredSquare(const QRectF &frame, qreal side);
    // The part of a picture that covers the frame with its aspect ratio kept: all of the picture
    // along one axis, its centre along the other.
    static QRectF coverSource(const QSizeF &picture, const QSizeF &frame);
};
