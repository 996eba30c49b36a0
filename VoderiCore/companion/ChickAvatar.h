#pragma once

#include "ChickChoices.h"
#include "ChickColor.h"

class QRandomGenerator;

// The drawn chick of a bot icon: six colours and six choices describe it completely. The default
// value is the classic chick.
struct ChickAvatar
{
    ChickColor body = ChickColor::sky;
    ChickColor shell = ChickColor::ivory;
    ChickColor eyes = ChickColor::ink;
    ChickColor beak = ChickColor::orange;
    ChickColor accent = ChickColor::rose;
    ChickColor background = ChickColor::cream;
    ChickExpression expression = ChickExpression::classic;
    ChickBeak beakStyle = ChickBeak::classic;
    ChickShell shellStyle = ChickShell::plain;
    ChickAccessory accessory = ChickAccessory::none;
    ChickBackdrop backdrop = ChickBackdrop::gradient;
    bool cheeks = false;

    static const ChickAvatar classic;

    // A chick for "Surprise me": ten uniform draws from the generator in a fixed order, so a
    // generator seeded alike gives the same chick. Eyes stay ink and the beak orange; the
    // backdrop is never clear.
    static ChickAvatar random(QRandomGenerator &generator);

    // All twelve keys ("body", …, "beakStyle", "shellStyle", …, "cheeks") are required and must
    // be valid. Throws JsonError.
    static ChickAvatar fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const ChickAvatar &, const ChickAvatar &) = default;
};

inline constexpr ChickAvatar ChickAvatar::classic{};
