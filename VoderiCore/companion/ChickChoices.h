#pragma once

#include "model/RawValues.h"

// The choices of a chick avatar. Each raw value is the case's name; the cases are listed in the
// order that allCases gives and the chick designer shows.

enum class ChickExpression { classic, happy, wink, sleepy, surprised };
enum class ChickBeak { classic, smile, tiny };
enum class ChickShell { plain, speckled, striped, none };
enum class ChickAccessory { none, glasses, sunglasses, headphones, bow, flower, crown };
enum class ChickBackdrop { solid, gradient, confetti, clear };

template <> struct RawValues<ChickExpression>
{
    static constexpr std::array<QStringView, 5> names{u"classic", u"happy", u"wink", u"sleepy", u"surprised"};
};

template <> struct RawValues<ChickBeak>
{
    static constexpr std::array<QStringView, 3> names{u"classic", u"smile", u"tiny"};
};

template <> struct RawValues<ChickShell>
{
    static constexpr std::array<QStringView, 4> names{u"plain", u"speckled", u"striped", u"none"};
};

template <> struct RawValues<ChickAccessory>
{
    static constexpr std::array<QStringView, 7> names{
        u"none", u"glasses", u"sunglasses", u"headphones", u"bow", u"flower", u"crown"};
};

template <> struct RawValues<ChickBackdrop>
{
    static constexpr std::array<QStringView, 4> names{u"solid", u"gradient", u"confetti", u"clear"};
};
