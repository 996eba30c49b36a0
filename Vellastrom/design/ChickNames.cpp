/*
 * Turns chick colours and choices into translated display names. A colour is looked up by value in
 * the palette and its position picks the name; the enum choices go through nameOf, which uses the
 * enum value itself as the index. The name tables hold untranslated source text marked for
 * extraction, and the translation happens on each call, so a name follows the translators
 * installed at that moment.
 */
#include "design/ChickNames.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// N comes from the table passed in, so the bounds check adapts when a table grows. With the four
// shell names, value 3 gives "No eggshell" and value 4 gives an empty string.
template <typename E, std::size_t N> QString nameOf(E value, const std::array<const char *, N> &names)
{
    // A negative value would become a huge unsigned index here and so also end in the empty
    // string.
    const auto index = std::size_t(value);
    return index < N ? QCoreApplication::translate("ChickNames", names.at(index)) : QString();
}

} // namespace

QString ChickNames::color(ChickColor color)
{
    // Entries pair with ChickColor::palette by position, so both need the same order and length; a
    // thirteenth palette colour would index past this array.
    static constexpr std::array<const char *, 12> names{QT_TRANSLATE_NOOP("ChickNames", "Sky"),
        QT_TRANSLATE_NOOP("ChickNames", "Mint"), QT_TRANSLATE_NOOP("ChickNames", "Lilac"),
        QT_TRANSLATE_NOOP("ChickNames", "Rose"), QT_TRANSLATE_NOOP("ChickNames", "Sunshine"),
        QT_TRANSLATE_NOOP("ChickNames", "Peach"), QT_TRANSLATE_NOOP("ChickNames", "Ivory"),
        QT_TRANSLATE_NOOP("ChickNames", "Ink"), QT_TRANSLATE_NOOP("ChickNames", "Orange"),
        QT_TRANSLATE_NOOP("ChickNames", "Blue"), QT_TRANSLATE_NOOP("ChickNames", "Cream"),
        QT_TRANSLATE_NOOP("ChickNames", "Midnight")};
    const auto &palette = ChickColor::palette;
    const auto named = std::find(palette.cbegin(), palette.cend(), color);
    if (named == palette.cend())
        return QCoreApplication::translate("ChickNames", "Custom");
    // The distance from the start of the palette is the index: a match on the third colour gives
    // 2, "Lilac".
    return QCoreApplication::translate("ChickNames", names[std::size_t(named - palette.cbegin())]);
}

QString ChickNames::expression(ChickExpression expression)
{
    // Entries stand in the order of the enum's values, here and in the tables below; reordering
    // one side alone gives wrong names without any error.
    static constexpr std::array<const char *, 5> names{QT_TRANSLATE_NOOP("ChickNames", "Classic"),
        QT_TRANSLATE_NOOP("ChickNames", "Happy"), QT_TRANSLATE_NOOP("ChickNames", "Wink"),
        QT_TRANSLATE_NOOP("ChickNames", "Sleepy"), QT_TRANSLATE_NOOP("ChickNames", "Surprised")};
    return nameOf(expression, names);
}

QString ChickNames::beak(ChickBeak beak)
{
    // "Classic" is also an expression name in the same translation context, so both share one
    // translation.
    static constexpr std::array<const char *, 3> names{QT_TRANSLATE_NOOP("ChickNames", "Classic"),
        QT_TRANSLATE_NOOP("ChickNames", "Smile"), QT_TRANSLATE_NOOP("ChickNames", "Tiny")};
    return nameOf(beak, names);
}

QString ChickNames::shell(ChickShell shell)
{
    static constexpr std::array<const char *, 4> names{QT_TRANSLATE_NOOP("ChickNames", "Plain"),
        QT_TRANSLATE_NOOP("ChickNames", "Speckled"), QT_TRANSLATE_NOOP("ChickNames", "Striped"),
        QT_TRANSLATE_NOOP("ChickNames", "No eggshell")};
    return nameOf(shell, names);
}

QString ChickNames::accessory(ChickAccessory accessory)
{
    static constexpr std::array<const char *, 7> names{QT_TRANSLATE_NOOP("ChickNames", "None"),
        QT_TRANSLATE_NOOP("ChickNames", "Glasses"), QT_TRANSLATE_NOOP("ChickNames", "Sunglasses"),
        QT_TRANSLATE_NOOP("ChickNames", "Headphones"), QT_TRANSLATE_NOOP("ChickNames", "Bow"),
        QT_TRANSLATE_NOOP("ChickNames", "Flower"), QT_TRANSLATE_NOOP("ChickNames", "Crown")};
    return nameOf(accessory, names);
}

QString ChickNames::backdrop(ChickBackdrop backdrop)
{
    static constexpr std::array<const char *, 4> names{QT_TRANSLATE_NOOP("ChickNames", "Solid"),
        QT_TRANSLATE_NOOP("ChickNames", "Gradient"), QT_TRANSLATE_NOOP("ChickNames", "Confetti"),
        QT_TRANSLATE_NOOP("ChickNames", "Transparent")};
    return nameOf(backdrop, names);
}

QString ChickNames::preset(ChickPreset preset)
{
    // "Sunshine" shares its translation with the colour of that name.
    static constexpr std::array<const char *, 6> names{QT_TRANSLATE_NOOP("ChickNames", "Original"),
        QT_TRANSLATE_NOOP("ChickNames", "Explorer"), QT_TRANSLATE_NOOP("ChickNames", "Sunshine"),
        QT_TRANSLATE_NOOP("ChickNames", "Daydream"), QT_TRANSLATE_NOOP("ChickNames", "Royal"),
        QT_TRANSLATE_NOOP("ChickNames", "Blossom")};
    return nameOf(preset, names);
}
