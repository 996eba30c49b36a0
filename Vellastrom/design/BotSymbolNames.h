#pragma once

#include <QString>

// The symbols a bot icon can show, said in words ("Paper plane" for "paperplane.fill"): their
// accessible names in the symbol picker and in the spoken description of an icon.
class BotSymbolNames
{
public:
    // The words for a symbol of the bot symbol table; any other name as it stands.
    static QString name(const QString &symbol);
};
