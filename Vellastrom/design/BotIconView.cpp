/*
 * A Qt Quick item that keeps an icon's settings and repaints when one of them changes. Setters
 * that affect the picture's data or pixel size also call decodePhoto(), as do changes of size,
 * scene and pixel ratio; the decoder answers through photoChanged, which repaints and refreshes
 * the content name. paint() itself only passes the stored state to BotIconPainter.
 */
#include "design/BotIconView.h"

#include "design/BotIconGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

BotIconView::BotIconView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // May fire in the middle of decodePhoto(), not only when a background decode ends, so
    // m_appearance must be up to date before decodePhoto() is called.
    connect(&m_photo, &BotPhotoDecoder::photoChanged, this, [this] {
        update();
        showContent();
    });
}

void BotIconView::setAppearance(const BotAppearanceValue &appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    decodePhoto();
    update();
    Q_EMIT appearanceChanged();
    // Needed even without photoChanged: going from chick to symbol changes the content but not the
    // photo.
    showContent();
}

void BotIconView::setFramed(bool framed)
{
    if (framed == m_framed)
        return;
    m_framed = framed;
    // Framing shrinks the content frame, and with it the pixels to decode for.
    decodePhoto();
    update();
    Q_EMIT framedChanged();
}

void BotIconView::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    update();
    Q_EMIT isWorkingChanged();
}

void BotIconView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    update();
    Q_EMIT mirroredChanged();
}

void BotIconView::setDark(bool dark)
{
    if (dark == m_colors.dark)
        return;
    m_colors.dark = dark;
    update();
    Q_EMIT colorsChanged();
}

void BotIconView::setWindowColor(const QColor &color)
{
    if (color == m_colors.window)
        return;
    m_colors.window = color;
    update();
    Q_EMIT colorsChanged();
}

void BotIconView::setSecondaryColor(const QColor &color)
{
    if (color == m_colors.secondary)
        return;
    m_colors.secondary = color;
    update();
    Q_EMIT colorsChanged();
}

qreal BotIconView::overhang()
{
    return BotIconGeometry::overhang;
}

void BotIconView::showContent()
{
    const BotIconPainter::Content content = BotIconPainter::content(m_appearance.appearance, m_photo.photo().state);
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}

QString BotIconView::content() const
{
    switch (m_content) {
    case BotIconPainter::Content::chick:
        return u"chick"_s;
    case BotIconPainter::Content::symbol:
        return u"symbol"_s;
    case BotIconPainter::Content::photo:
        return u"photo"_s;
    case BotIconPainter::Content::photoSymbol:
        return u"photoSymbol"_s;
    case BotIconPainter::Content::nothing:
        break;
    }
    return u"nothing"_s;
}

void BotIconView::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_framed)
        BotIconPainter::paintAvatar(*painter, m_appearance.appearance, m_photo.photo(), contentFrame(), m_working,
            m_mirrored ? Qt::RightToLeft : Qt::LeftToRight, m_colors);
    else
        BotIconPainter::paintContent(*painter, m_appearance.appearance, m_photo.photo(), contentFrame(), m_colors);
}

void BotIconView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the decoded pixels valid.
    if (newGeometry.size() != oldGeometry.size())
        decodePhoto();
}

void BotIconView::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    // Entering another window can change the pixel ratio too.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        decodePhoto();
}

QRectF BotIconView::contentFrame() const
{
    const QRectF whole(0, 0, width(), height());
    // With the overhang of 1, a framed 40×40 item leaves a 38×38 square.
    return m_framed ? whole.adjusted(overhang(), overhang(), -overhang(), -overhang()) : whole;
}

void BotIconView::decodePhoto()
{
    if (m_appearance.appearance.style != BotIconStyle::photo) {
        // Clears the photo and makes the decoder drop a decode still running for the former
        // appearance.
        m_photo.decode(std::nullopt, {});
        return;
    }
    // Outside a window the application's ratio stands in.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
    const QSize pixels = (contentFrame().size() * ratio).toSize();
    // Every empty size becomes the same QSize(), so 0×20 and 0×30 count as one request.
    m_photo.decode(m_appearance.appearance.image, pixels.isEmpty() ? QSize() : pixels);
}
