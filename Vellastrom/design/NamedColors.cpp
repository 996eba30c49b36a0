/*
 * Looks a colour name up in fixed light and dark values, with blue as the answer when nothing
 * matches.
 */
#include "design/NamedColors.h"

using namespace Qt::StringLiterals;

namespace {

struct SystemColor
{
    QLatin1StringView name;
    QRgb light;
    QRgb dark;
};

constexpr SystemColor systemBlue{"blue"_L1, 0xff007aff, 0xff0a84ff};
constexpr SystemColor systemColors[] = {
    {"green"_L1, 0xff34c759, 0xff30d158},
    {"orange"_L1, 0xffff9500, 0xffff9f0a},
    {"purple"_L1, 0xffaf52de, 0xffbf5af2},
    {"teal"_L1, 0xff30b0c7, 0xff40c8e0},
    {"pink"_L1, 0xffff2d55, 0xffff375f},
    {"indigo"_L1, 0xff5856d6, 0xff5e5ce6},
    {"brown"_L1, 0xffa2845e, 0xffac8e68},
};

} // namespace

QColor NamedColors::named(const QString &name, bool dark)
{
    // Blue stands outside the table, so "blue" itself and a name such as "Green" both end the loop
    // with this value.
    SystemColor chosen = systemBlue;
    for (const SystemColor &color : systemColors) {
        if (name == color.name)
            chosen = color;
    }
    return QColor::fromRgba(dark ? chosen.dark : chosen.light);
}
