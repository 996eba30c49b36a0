/*
 * Serves tinted symbol images to QML: it splits the requested id into a name and a colour, then
 * lets SymbolPainter draw onto a transparent image of the requested size.
 */
#include "design/SymbolImageProvider.h"

#include "design/SymbolPainter.h"

#include <QColor>
#include <QPainter>
#include <QQmlEngine>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int defaultSide = 24;

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

void SymbolImageProvider::installInto(QQmlEngine &engine)
{
    // The engine takes ownership of the provider.
    engine.addImageProvider(u"symbol"_s, new SymbolImageProvider);
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Splitting at the last slash leaves earlier slashes in the name; without a slash the whole id
    // is the name, drawn in black.
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString name = slash < 0 ? id : id.left(slash);
    QColor color = slash < 0 ? QColor(Qt::black) : QColor(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()));
    if (!color.isValid())
        color = Qt::black;

    // Each dimension falls back by itself: a request of 48 by 0 gives 48 by 24.
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : defaultSide,
        requestedSize.height() > 0 ? requestedSize.height() : defaultSide);
    QImage image(side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolPainter::paint(painter, name, color, QRectF(image.rect()));
    painter.end();
    if (size)
        *size = image.size();
    return image;
}
