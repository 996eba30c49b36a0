/*
 * Makes a bot's icon from given values, from its profile id alone or from JSON, and writes it
 * back. initial uses profileHash for its choices, so a change to the hash or to the order of the
 * lists it indexes gives bots without a stored icon a new look.
 */
#include "BotAppearance.h"

#include "ChickPreset.h"
#include "RecordFields.h"

#include "errors/JsonError.h"

using namespace Qt::StringLiterals;

// The style looks at this->image because the parameter of that name has been moved from; the
// member is already set, as it is declared before style.
BotAppearance::BotAppearance(QString symbol, QString color, std::optional<QByteArray> image,
    std::optional<BotIconStyle> style, ChickAvatar chick)
    : symbol(std::move(symbol))
    , color(std::move(color))
    , image(std::move(image))
    , style(style.value_or(this->image ? BotIconStyle::photo : BotIconStyle::symbol))
    , chick(chick)
{ }

qint32 BotAppearance::profileHash(QStringView profileID)
{
    qint64 hash = 0;
    // The mask keeps the hash in 31 bits, so it is never negative and the 64-bit product cannot
    // overflow. "ab" gives 97 × 31 + 98 = 3105.
    for (const char byte : profileID.toUtf8())
        hash = (hash * 31 + quint8(byte)) & 0x7FFFFFFF;
    return qint32(hash);
}

BotAppearance BotAppearance::initial(QStringView profileID)
{
    const qint32 hash = profileHash(profileID);
    ChickAvatar chick = ChickAvatar::classic;
    if (profileID != u"default") {
        // One index picks both preset and body colour, so both lists need at least six entries.
        // Hash 3105 gives index 3, symbol 1 ("sparkles") and, from 194 % 8, colour 2 ("orange").
        chick = avatar(allCases<ChickPreset>().at(hash % 6));
        chick.body = ChickColor::palette[hash % 6];
    }
    return BotAppearance(
        symbols[hash % 16].toString(), colors[(hash / 16) % 8].toString(), std::nullopt, BotIconStyle::chick, chick);
}

BotAppearance BotAppearance::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"bot appearance");
    BotAppearance appearance;
    appearance.symbol = optionalText(record, u"symbol").value_or(u"bird.fill"_s);
    appearance.color = optionalText(record, u"color").value_or(u"blue"_s);
    if (record.hasValue(u"image"))
        appearance.image = requiredBytes(record, u"image");
    // Read directly from the JSON, not through optionalText, so that a style of the wrong type
    // falls back instead of throwing.
    const auto style = fromRawValue<BotIconStyle>(json[u"style"].string().value_or(QString()));
    appearance.style = style.value_or(appearance.image ? BotIconStyle::photo : BotIconStyle::symbol);
    try {
        appearance.chick = ChickAvatar::fromJson(json[u"chick"]);
    } catch (const JsonError &) {
        // A chick this client cannot read must not cost the bot its icon.
        appearance.chick = ChickAvatar::classic;
    }
    return appearance;
}

JSONValue BotAppearance::toJson() const
{
    JSONObject object{
        {u"symbol"_s, symbol}, {u"color"_s, color}, {u"style"_s, rawValue(style)}, {u"chick"_s, chick.toJson()}};
    if (image)
        object.insert(u"image"_s, base64String(*image));
    return object;
}
