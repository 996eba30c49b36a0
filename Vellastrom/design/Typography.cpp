/*
 * Scales text sizes from the application font and rounds them to whole points: a body of 10 gives
 * a title of 17.
 */
#include "design/Typography.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

qreal Typography::body()
{
    const qreal size = QGuiApplication::font().pointSizeF();
    // pointSizeF() is -1 for a font sized in pixels.
    return size > 0 ? size : 10;
}

qreal Typography::caption()
{
    return std::max(8.0, std::round(body() * 0.85));
}

qreal Typography::title()
{
    return std::round(body() * 1.7);
}

qreal Typography::largeTitle()
{
    return std::round(body() * 2.1);
}
