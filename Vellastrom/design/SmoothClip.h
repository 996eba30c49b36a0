#pragma once

#include <functional>

class QPainter;
class QPainterPath;

// Paints through a clip path with anti-aliased edges. The raster painter clips without
// anti-aliasing, which leaves jagged rims on small round shapes: the drawing goes into a layer at
// the device's resolution, which the path then masks.
class SmoothClip
{
public:
    static void paint(QPainter &painter, const QPainterPath &clip, const std::function<void(QPainter &)> &draw);
};
