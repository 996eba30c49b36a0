/*
 * Packs picked colour components into one 0xRRGGBB value and chooses a checkmark colour that
 * contrasts with a swatch.
 */
#include "botscreens/ChickColorChoice.h"

#include <algorithm>
#include <cmath>

namespace {

quint32 channel(float component)
{
    // 0.5 gives 127.5 and so 128; 1.2 gives 306, held at 255. The clamp keeps a channel from
    // spilling into its neighbour's bits.
    return quint32(std::clamp(std::round(double(component) * 255.0), 0.0, 255.0));
}

} // namespace

ChickColor ChickColorChoice::fromComponents(float red, float green, float blue)
{
    return ChickColor((channel(red) << 16) | (channel(green) << 8) | channel(blue));
}

bool ChickColorChoice::hasWhiteCheckmark(ChickColor color)
{
    const double red = (color.rgb >> 16) & 0xFF;
    const double green = (color.rgb >> 8) & 0xFF;
    const double blue = color.rgb & 0xFF;
    // Pure red gives about 76.2 and a white mark, pure green about 149.7 and a black one.
    return 0.299 * red + 0.587 * green + 0.114 * blue < 128.0;
}
