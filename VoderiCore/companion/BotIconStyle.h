#pragma once

#include "model/RawValues.h"

// Which rendering of a bot icon is shown.
enum class BotIconStyle { chick, symbol, photo };

template <> struct RawValues<BotIconStyle>
{
    static constexpr std::array<QStringView, 3> names{u"chick", u"symbol", u"photo"};
};
