/*
 * Derives a dark flag from the application palette and answers colour and icon address requests
 * from QML. The flag is read once at construction and again on each application palette change,
 * signalling only when it flips.
 */
#include "design/DesignPalette.h"

#include "design/NamedColors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QUrl>

using namespace Qt::StringLiterals;

DesignPalette::DesignPalette(QObject *parent)
    : QObject(parent)
{
    readPalette();
    qGuiApp->installEventFilter(this);
}

QColor DesignPalette::namedColor(const QString &name, bool dark) const
{
    return NamedColors::named(name, dark);
}

QString DesignPalette::symbolSource(const QString &name, const QColor &color) const
{
    // Both parts are percent-encoded because a raw "#" would start a URL fragment: opaque red
    // becomes "%23ffff0000".
    return u"image://symbol/"_s + QString::fromUtf8(QUrl::toPercentEncoding(name)) + u'/'
        + QString::fromUtf8(QUrl::toPercentEncoding(color.name(QColor::HexArgb)));
}

QColor DesignPalette::sheetEdge(const QColor &window, const QColor &text)
{
    // White window and black text give 1 + (0 - 1) × 0.55 = 0.45 per channel, a mid grey.
    constexpr float textShare = 0.55F;
    const auto mix = [](float a, float b) { return a + (b - a) * textShare; };
    return QColor::fromRgbF(
        mix(window.redF(), text.redF()), mix(window.greenF(), text.greenF()), mix(window.blueF(), text.blueF()));
}

QColor DesignPalette::sheetDimming(bool dark)
{
    return QColor::fromRgbF(0, 0, 0, dark ? 0.5F : 0.3F);
}

bool DesignPalette::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events for other objects too, hence the check on the
    // receiver.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        readPalette();
    return QObject::eventFilter(watched, event);
}

// A palette is dark when its window background is darker than its text.
void DesignPalette::readPalette()
{
    const QPalette palette = QGuiApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}
