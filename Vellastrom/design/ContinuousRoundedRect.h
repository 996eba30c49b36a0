#pragma once

#include <QPainterPath>
#include <QRectF>

// A rounded rectangle whose corners blend into the straight edges without a kink (continuous
// curvature, a "squircle" corner) rather than meeting them at a quarter circle. A corner reaches
// about 1.53 times the radius along each edge; a radius too large for that is reduced to fit.
class ContinuousRoundedRect
{
public:
    static QPainterPath path(const QRectF &rect, qreal radius);
};
