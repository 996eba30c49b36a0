#pragma once

#include "model/JSONValue.h"

#include <QHashFunctions>

#include <array>

// One colour of a chick avatar: 0xRRGGBB in the low 24 bits, no alpha.
struct ChickColor
{
    quint32 rgb = 0;

    constexpr ChickColor() = default;
    // Keeps only the low 24 bits.
    constexpr explicit ChickColor(quint32 value)
        : rgb(value & 0xFFFFFF)
    { }

    static const ChickColor sky, mint, lilac, rose, sunshine, peach, ivory, ink, orange, blue, cream, midnight;
    // The twelve named colours in the order above; the first six are the body colours.
    static const std::array<ChickColor, 12> palette;

    // {"rgb": integer}. Reading takes a whole number from 0 to 4294967295 as it is, without
    // masking. Throws JsonError.
    static ChickColor fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend constexpr bool operator==(ChickColor, ChickColor) = default;
};

inline constexpr ChickColor ChickColor::sky{0x9BD5EA};
inline constexpr ChickColor ChickColor::mint{0xA9DFCA};
inline constexpr ChickColor ChickColor::lilac{0xC3B1EB};
inline constexpr ChickColor ChickColor::rose{0xEDB5CD};
inline constexpr ChickColor ChickColor::sunshine{0xF8D878};
inline constexpr ChickColor ChickColor::peach{0xF3BD93};
inline constexpr ChickColor ChickColor::ivory{0xF3F2E8};
inline constexpr ChickColor ChickColor::ink{0x365364};
inline constexpr ChickColor ChickColor::orange{0xEFB66E};
inline constexpr ChickColor ChickColor::blue{0x6F9FE3};
inline constexpr ChickColor ChickColor::cream{0xEAE8DF};
inline constexpr ChickColor ChickColor::midnight{0x28384D};
inline constexpr std::array<ChickColor, 12> ChickColor::palette{
    sky, mint, lilac, rose, sunshine, peach, ivory, ink, orange, blue, cream, midnight};

inline size_t qHash(ChickColor color, size_t seed = 0)
{
    return qHash(color.rgb, seed);
}
