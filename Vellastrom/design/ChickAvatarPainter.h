#pragma once

#include "companion/ChickAvatar.h"

#include <QPainterPath>

class QPainter;
class QRectF;

// Draws a chick avatar as vector art. The drawing is laid out in a square of 100 × 100 design
// units (origin top left, y downwards) that is stretched over the rectangle it is given, so a
// frame that is not square stretches the chick. Layers, bottom to top: backdrop, body, eggshell,
// cheeks, eyes, beak, accessory. Nothing is cached: paths are rebuilt on every call.
class ChickAvatarPainter
{
public:
    static void paint(QPainter &painter, const ChickAvatar &avatar, const QRectF &rect);

    // The outlines, in design units.
    static QPainterPath bodyOutline();
    static QPainterPath eggshellOutline();
    static QPainterPath beakOutline();

    // A chick colour as drawn: its red, green and blue bytes, opaque.
    static QColor color(ChickColor chickColor);
};
