#pragma once

#include "design/BotIconPhoto.h"

#include <QColor>

struct BotAppearance;
class QPainter;
class QRectF;

// How a bot icon is drawn: its content alone (fitting the space offered, without a frame), or
// framed as an avatar (a tinted rounded square clipping the content, with the working dot).
class BotIconPainter
{
public:
    enum class Content {
        chick,
        symbol,
        photo,
        // The "photo" symbol standing for a missing or unreadable picture.
        photoSymbol,
        // A picture still being decoded.
        nothing,
    };

    // The palette the icon is drawn in.
    struct Colors
    {
        bool dark = false;
        // Behind the icon (the working dot's rim).
        QColor window;
        // The secondary foreground (the "photo" symbol).
        QColor secondary;
    };

    static Content content(const BotAppearance &appearance, BotIconPhoto::State photo);
    // Clear for a chick; the colour of the appearance at 15 % for a symbol or a photo.
    static QColor backgroundTint(const BotAppearance &appearance, bool dark);

    static void paintContent(QPainter &painter, const BotAppearance &appearance, const BotIconPhoto &photo,
        const QRectF &frame, const Colors &colors);
    static void paintAvatar(QPainter &painter, const BotAppearance &appearance, const BotIconPhoto &photo,
        const QRectF &square, bool working, Qt::LayoutDirection direction, const Colors &colors);
};
