#pragma once

#include "ChickAvatar.h"

// The ready-made chicks of the designer, in the order it shows them.
enum class ChickPreset { classic, explorer, sunshine, daydream, royal, blossom };

template <> struct RawValues<ChickPreset>
{
    static constexpr std::array<QStringView, 6> names{
        u"classic", u"explorer", u"sunshine", u"daydream", u"royal", u"blossom"};
};

// The preset's complete avatar: the classic chick with the preset's own colours and choices.
ChickAvatar avatar(ChickPreset preset);
