#pragma once

#include <QColor>

// Colour mixing in a perceptual colour space (Oklab), where equal steps look equally large.
class PerceptualColor
{
public:
    // The colour mixed with white by the fraction (0 the colour itself, 1 white); alpha is kept.
    static QColor lightened(const QColor &color, qreal fraction);
};
