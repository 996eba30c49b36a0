#include "design/BotIconDescription.h"

#include "companion/BotAppearance.h"
#include "design/BotSymbolNames.h"
#include "design/ChickNames.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString BotIconDescription::of(const BotAppearance &appearance)
{
    switch (appearance.style) {
    case BotIconStyle::chick: {
        const ChickAvatar &chick = appearance.chick;
        const QStringList names{ChickNames::color(chick.body), ChickNames::expression(chick.expression),
            ChickNames::accessory(chick.accessory), ChickNames::shell(chick.shellStyle),
            ChickNames::backdrop(chick.backdrop)};
        return QCoreApplication::translate("BotIconDescription", "Chick: ") + names.join(u", "_s);
    }
    case BotIconStyle::symbol:
        // The colour as stored: it is a name already, and any name that is not in the table
        // is said as it stands, like an unknown symbol.
        return BotSymbolNames::name(appearance.symbol) + u", "_s + appearance.color;
    case BotIconStyle::photo:
        break;
    }
    return QCoreApplication::translate("BotIconDescription", "Photo");
}
