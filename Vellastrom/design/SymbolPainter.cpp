/*
 * Draws a symbol by rewriting the text of its SVG with the wanted colour and then rendering it
 * into the box.
 */
#include "design/SymbolPainter.h"

#include "design/SymbolIcons.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

void SymbolPainter::paint(QPainter &painter, const QString &symbolName, const QColor &color, const QRectF &box)
{
    QFile file(SymbolIcons::resourcePath(symbolName));
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The icons draw in "currentColor".
    if (SymbolIcons::isFilled(symbolName))
        svg.replace("fill=\"none\""_ba, "fill=\"currentColor\""_ba);
    // This comes after the fill replacement, so the "currentColor" inserted there is tinted too.
    svg.replace("currentColor"_ba, color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    painter.save();
    // HexRgb carries no alpha, so it is applied as opacity: 0.5 on a painter already at 0.5 gives
    // 0.25.
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer.render(&painter, box);
    painter.restore();
}
