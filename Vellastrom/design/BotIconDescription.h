#pragma once

#include <QString>

struct BotAppearance;

// What a screen reader says for a bot icon: "Chick: " and the chick's body colour, expression,
// accessory, eggshell and backdrop ("Chick: Sky, Classic, None, Plain, Gradient"); the symbol in
// words and the colour ("Bird, blue"); or "Photo".
class BotIconDescription
{
public:
    static QString of(const BotAppearance &appearance);
};
