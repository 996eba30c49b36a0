/*
 * Looks a symbol up in BotAppearance::symbols and uses its position there to pick the English
 * words from a parallel table, which are then translated. A symbol that is not found comes back
 * unchanged and untranslated.
 */
#include "design/BotSymbolNames.h"

#include "companion/BotAppearance.h"

#include <QCoreApplication>

#include <algorithm>

QString BotSymbolNames::name(const QString &symbol)
{
    // In the order of BotAppearance::symbols.
    static constexpr std::array<const char *, 16> names{QT_TRANSLATE_NOOP("BotSymbolNames", "Bird"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Sparkles"), QT_TRANSLATE_NOOP("BotSymbolNames", "Terminal"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Globe"), QT_TRANSLATE_NOOP("BotSymbolNames", "Book"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Leaf"), QT_TRANSLATE_NOOP("BotSymbolNames", "Lightning bolt"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Moon and stars"), QT_TRANSLATE_NOOP("BotSymbolNames", "Paint palette"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Paper plane"), QT_TRANSLATE_NOOP("BotSymbolNames", "Light bulb"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Coffee cup"), QT_TRANSLATE_NOOP("BotSymbolNames", "Puzzle piece"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Heart"), QT_TRANSLATE_NOOP("BotSymbolNames", "Mountains"),
        QT_TRANSLATE_NOOP("BotSymbolNames", "Paw print")};
    // Catches a symbol added without words, but not a different order, which would give symbols
    // wrong names.
    static_assert(names.size() == BotAppearance::symbols.size());
    const auto &symbols = BotAppearance::symbols;
    const auto known = std::find(symbols.cbegin(), symbols.cend(), QStringView(symbol));
    if (known == symbols.cend())
        return symbol;
    // QT_TRANSLATE_NOOP only marks the words; the lookup happens here, on each call, in the
    // language then installed.
    return QCoreApplication::translate("BotSymbolNames", names[std::size_t(known - symbols.cbegin())]);
}
