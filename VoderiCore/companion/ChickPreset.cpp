/*
 * Builds a ready-made avatar by taking a copy of the classic chick and overwriting only the fields
 * in which the preset differs.
 */
#include "ChickPreset.h"

ChickAvatar avatar(ChickPreset preset)
{
    using C = ChickColor;
    // Fields that a case below leaves alone keep their classic value: royal, for example, sets no
    // body colour and so has the classic chick's.
    ChickAvatar chick = ChickAvatar::classic;
    // There is no default branch, so a preset added to the enum without a case here would come out
    // as the plain classic chick.
    switch (preset) {
    case ChickPreset::classic:
        break;
    case ChickPreset::explorer:
        chick.body = C::mint;
        chick.accent = C::blue;
        chick.background = C::sky;
        chick.accessory = ChickAccessory::headphones;
        break;
    case ChickPreset::sunshine:
        chick.body = C::sunshine;
        chick.background = C::peach;
        chick.expression = ChickExpression::happy;
        chick.accessory = ChickAccessory::flower;
        chick.cheeks = true;
        break;
    case ChickPreset::daydream:
        chick.body = C::lilac;
        chick.shell = C::rose;
        chick.background = C::midnight;
        chick.expression = ChickExpression::sleepy;
        chick.shellStyle = ChickShell::speckled;
        chick.backdrop = ChickBackdrop::confetti;
        break;
    case ChickPreset::royal:
        chick.accent = C::sunshine;
        chick.background = C::lilac;
        chick.expression = ChickExpression::wink;
        chick.accessory = ChickAccessory::crown;
        break;
    case ChickPreset::blossom:
        chick.body = C::rose;
        chick.accent = C::lilac;
        chick.background = C::mint;
        chick.shellStyle = ChickShell::striped;
        chick.accessory = ChickAccessory::bow;
        chick.cheeks = true;
        break;
    }
    return chick;
}
