#pragma once

#include "BotIconStyle.h"
#include "ChickAvatar.h"

#include <QByteArray>

// The icon of one bot: a drawn chick, a symbol in a named colour, or a photo. All five fields are
// kept whatever the style, so switching styles loses nothing. The same JSON form is stored by the
// application and exchanged with the companion plugin.
struct BotAppearance
{
    // A platform symbol name, such as "bird.fill".
    QString symbol;
    // One of colors, by name.
    QString color;
    // The photo (a JPEG from the icon editor).
    std::optional<QByteArray> image;
    BotIconStyle style = BotIconStyle::symbol;
    ChickAvatar chick;

    static constexpr std::array<QStringView, 16> symbols{u"bird.fill", u"sparkles", u"terminal.fill",
        u"globe.europe.africa.fill", u"book.closed.fill", u"leaf.fill", u"bolt.fill", u"moon.stars.fill",
        u"paintpalette.fill", u"paperplane.fill", u"lightbulb.fill", u"cup.and.saucer.fill", u"puzzlepiece.fill",
        u"heart.fill", u"mountain.2.fill", u"pawprint.fill"};
    static constexpr std::array<QStringView, 8> colors{
        u"blue", u"green", u"orange", u"purple", u"teal", u"pink", u"indigo", u"brown"};

    BotAppearance() = default;
    // Without a style: photo when there is an image, else symbol. Nothing is validated.
    BotAppearance(QString symbol, QString color, std::optional<QByteArray> image, std::optional<BotIconStyle> style,
        ChickAvatar chick);

    // The icon of a bot that has none stored, derived from its profile id alone so that it is the
    // same on every device.
    static BotAppearance initial(QStringView profileID);
    // A 31-bit rolling hash (h × 31 + byte) over the id's UTF-8 bytes; the same on every platform.
    static qint32 profileHash(QStringView profileID);

    // Missing or null "symbol" and "color" read as "bird.fill" and "blue", a missing or null
    // "image" as none; a bad "style" or "chick" falls back (photo or symbol; the classic chick)
    // instead of failing. Throws JsonError for a non-object, a "symbol" or "color" that is not
    // text, or an "image" that is not base64 text.
    static BotAppearance fromJson(const JSONValue &json);
    // "image" is written only when there is one.
    JSONValue toJson() const;

    friend bool operator==(const BotAppearance &, const BotAppearance &) = default;
};
