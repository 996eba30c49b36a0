#pragma once

#include "companion/ChickPreset.h"

#include <QString>

// The names a person reads and hears for a chick's colours and choices: the chick designer's
// pickers and swatches show them, and the spoken description of an icon says them.
class ChickNames
{
public:
    // "Sky" … "Midnight" for the twelve palette colours, "Custom" for any other.
    static QString color(ChickColor color);
    static QString expression(ChickExpression expression);
    static QString beak(ChickBeak beak);
    static QString shell(ChickShell shell);
    static QString accessory(ChickAccessory accessory);
    static QString backdrop(ChickBackdrop backdrop);
    // The classic preset is "Original".
    static QString preset(ChickPreset preset);
};
