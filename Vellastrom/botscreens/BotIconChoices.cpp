/*
 * Builds the lists the icon editor offers, each a new list of maps that QML can read. The chick
 * presets and fields go through choices(), which pairs raw values with texts from ChickNames,
 * while the palette, symbols and symbol colours are read from ChickColor and BotAppearance.
 * presetAvatar() takes a key that presets() gave out and turns it into a chick.
 */
#include "botscreens/BotIconChoices.h"

#include "botscreens/ChickColorChoice.h"
#include "companion/BotAppearance.h"
#include "design/BotSymbolNames.h"
#include "design/ChickNames.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// The caller names E, which selects the cases and also settles which overload of the text function
// is meant. Entries keep the order of allCases().
template <typename E> QVariantList choices(QString (*text)(E))
{
    QVariantList list;
    for (const E value : allCases<E>())
        list.append(QVariantMap{{u"key"_s, rawValue(value)}, {u"text"_s, text(value)}});
    return list;
}

} // namespace

QVariantList BotIconChoices::styles()
{
    // Only the texts are translated. The keys are the same in each language, so code can compare
    // them.
    return {QVariantMap{{u"key"_s, u"chick"_s}, {u"text"_s, QCoreApplication::translate("BotIconChoices", "Chick")}},
        QVariantMap{{u"key"_s, u"symbol"_s}, {u"text"_s, QCoreApplication::translate("BotIconChoices", "Symbol")}},
        QVariantMap{{u"key"_s, u"photo"_s}, {u"text"_s, QCoreApplication::translate("BotIconChoices", "Photo")}}};
}

QVariantList BotIconChoices::presets()
{
    return choices<ChickPreset>(&ChickNames::preset);
}

QVariantList BotIconChoices::shells()
{
    return choices<ChickShell>(&ChickNames::shell);
}

QVariantList BotIconChoices::expressions()
{
    return choices<ChickExpression>(&ChickNames::expression);
}

QVariantList BotIconChoices::beaks()
{
    return choices<ChickBeak>(&ChickNames::beak);
}

QVariantList BotIconChoices::accessories()
{
    return choices<ChickAccessory>(&ChickNames::accessory);
}

QVariantList BotIconChoices::backdrops()
{
    return choices<ChickBackdrop>(&ChickNames::backdrop);
}

QVariantList BotIconChoices::palette()
{
    QVariantList list;
    for (const ChickColor color : ChickColor::palette) {
        // The checkmark's colour is settled here for each swatch, so that QML need not know the
        // luminance rule.
        list.append(QVariantMap{{u"rgb"_s, int(color.rgb)}, {u"name"_s, ChickNames::color(color)},
            {u"whiteCheckmark"_s, ChickColorChoice::hasWhiteCheckmark(color)}});
    }
    return list;
}

QVariantList BotIconChoices::symbols()
{
    QVariantList list;
    for (const QStringView symbol : BotAppearance::symbols) {
        const QString name = symbol.toString();
        list.append(QVariantMap{{u"name"_s, name}, {u"label"_s, BotSymbolNames::name(name)}});
    }
    return list;
}

QVariantList BotIconChoices::colors()
{
    QVariantList list;
    for (const QStringView color : BotAppearance::colors)
        list.append(QVariantMap{{u"name"_s, color.toString()}});
    return list;
}

ChickAvatarValue BotIconChoices::presetAvatar(const QString &preset)
{
    return {avatar(fromRawValue<ChickPreset>(preset).value_or(ChickPreset::classic))};
}
