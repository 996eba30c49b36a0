/*
 * Draws a bot icon in two steps: content() first picks what to show from the appearance's style
 * and the photo's decoding state, then paintContent() draws that choice into a frame.
 * paintAvatar() wraps paintContent(): it fills a rounded square with the tint, clips the content
 * to it and adds the working dot last. Nothing is kept between calls.
 */
#include "design/BotIconPainter.h"

#include "companion/BotAppearance.h"
#include "design/BotIconGeometry.h"
#include "design/ChickAvatarPainter.h"
#include "design/ContinuousRoundedRect.h"
#include "design/NamedColors.h"
#include "design/SmoothClip.h"
#include "design/SymbolPainter.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

BotIconPainter::Content BotIconPainter::content(const BotAppearance &appearance, BotIconPhoto::State photo)
{
    switch (appearance.style) {
    case BotIconStyle::chick:
        return Content::chick;
    case BotIconStyle::symbol:
        return Content::symbol;
    case BotIconStyle::photo:
        break;
    }
    if (!appearance.image || appearance.image->isEmpty())
        return Content::photoSymbol;
    switch (photo) {
    case BotIconPhoto::State::decoded:
        return Content::photo;
    case BotIconPhoto::State::decoding:
        return Content::nothing;
    case BotIconPhoto::State::unreadable:
        break;
    }
    return Content::photoSymbol;
}

QColor BotIconPainter::backgroundTint(const BotAppearance &appearance, bool dark)
{
    // A chick paints its own backdrop; a tint here would show through a clear one.
    if (appearance.style == BotIconStyle::chick)
        return Qt::transparent;
    QColor tint = NamedColors::named(appearance.color, dark);
    tint.setAlphaF(0.15f);
    return tint;
}

void BotIconPainter::paintContent(QPainter &painter, const BotAppearance &appearance, const BotIconPhoto &photo,
    const QRectF &frame, const Colors &colors)
{
    switch (content(appearance, photo.state)) {
    case Content::chick:
        ChickAvatarPainter::paint(painter, appearance.chick, frame);
        break;
    case Content::symbol:
        SymbolPainter::paint(painter, appearance.symbol, NamedColors::named(appearance.color, colors.dark),
            BotIconGeometry::centredSquare(frame, BotIconGeometry::symbolSide(frame.width())));
        break;
    case Content::photo:
        // Only the centred part that fills the frame is drawn, so the picture is cropped rather
        // than stretched.
        painter.drawImage(frame, photo.image, BotIconGeometry::coverSource(photo.image.size(), frame.size()));
        break;
    case Content::photoSymbol:
        SymbolPainter::paint(painter, u"photo"_s, colors.secondary,
            BotIconGeometry::centredSquare(frame, BotIconGeometry::photoSymbolSide(frame.width())));
        break;
    case Content::nothing:
        break;
    }
}

void BotIconPainter::paintAvatar(QPainter &painter, const BotAppearance &appearance, const BotIconPhoto &photo,
    const QRectF &square, bool working, Qt::LayoutDirection direction, const Colors &colors)
{
    // The hints, brush and pen set below are undone by the restore at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = ContinuousRoundedRect::path(square, BotIconGeometry::cornerRadius(square.width()));
    painter.fillPath(shape, backgroundTint(appearance, colors.dark));
    SmoothClip::paint(
        painter, shape, [&](QPainter &clipped) { paintContent(clipped, appearance, photo, square, colors); });
    // Drawn after the clipped content and outside the clip, since the dot sits in the square's
    // corner, which the rounded shape cuts away.
    if (working) {
        const QRectF dot = BotIconGeometry::workingDot(square, direction);
        painter.setBrush(NamedColors::named(u"blue"_s, colors.dark));
        painter.setPen(QPen(colors.window, BotIconGeometry::workingDotRimWidth));
        painter.drawEllipse(dot);
    }
    painter.restore();
}
