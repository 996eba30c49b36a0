#pragma once

class QColor;
class QPainter;
class QRectF;
class QString;

// Draws a symbol from the bundled icons into a box, tinted with a colour (its alpha included).
// Unknown names draw the fallback icon.
class SymbolPainter
{
public:
    static void paint(QPainter &painter, const QString &symbolName, const QColor &color, const QRectF &box);
};
