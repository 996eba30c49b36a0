#pragma once

#include "companion/ChickColor.h"

// The colour rules of the chick designer's swatches and colour picker.
class ChickColorChoice
{
public:
    // A colour picked in the picker, from its sRGB components (below 0 or above 1 for a pick
    // outside sRGB): each × 255, rounded half away from zero, clamped to 0 … 255. The opacity is
    // not kept.
    static ChickColor fromComponents(float red, float green, float blue);
    // Whether a swatch's checkmark is white (luminance 0.299 R + 0.587 G + 0.114 B below 128)
    // rather than black.
    static bool hasWhiteCheckmark(ChickColor color);
};
