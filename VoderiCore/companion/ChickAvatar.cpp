/*
 * Makes a chick at random or from JSON and writes it back. random takes one bounded number from
 * the generator for each feature it varies. fromJson is all or nothing: one missing or bad key
 * throws, and BotAppearance::fromJson answers that with the classic chick.
 */
#include "ChickAvatar.h"

#include "RecordFields.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

template <typename T, std::size_t N> T draw(QRandomGenerator &generator, const std::array<T, N> &choices)
{
    // bounded excludes its limit, so six choices give an index from 0 to 5.
    return choices[generator.bounded(quint32(N))];
}

template <typename E> E drawCase(QRandomGenerator &generator)
{
    // The cast needs enumerators numbered from 0 without gaps and one name for each: three names
    // give 0, 1 or 2. Adding a case changes what a given seed draws.
    return E(generator.bounded(quint32(RawValues<E>::names.size())));
}

ChickColor requiredColor(const StoredRecord &record, QStringView key)
{
    return ChickColor::fromJson(record.required(key));
}

} // namespace

ChickAvatar ChickAvatar::random(QRandomGenerator &generator)
{
    using C = ChickColor;
    ChickAvatar avatar;
    // The order of the draws is part of the contract: a seeded generator must give the same chick.
    avatar.body = draw(generator, std::array{C::sky, C::mint, C::lilac, C::rose, C::sunshine, C::peach});
    // The order and number of choices matter as much as the order of the draws: moving or adding a
    // colour changes the chick of a given seed.
    avatar.shell = draw(generator, std::array{C::ivory, C::sunshine, C::rose, C::lilac, C::mint});
    avatar.accent = draw(generator, C::palette);
    avatar.background = draw(generator, C::palette);
    avatar.expression = drawCase<ChickExpression>(generator);
    avatar.beakStyle = drawCase<ChickBeak>(generator);
    avatar.shellStyle = drawCase<ChickShell>(generator);
    avatar.accessory = drawCase<ChickAccessory>(generator);
    avatar.backdrop
        = draw(generator, std::array{ChickBackdrop::solid, ChickBackdrop::gradient, ChickBackdrop::confetti});
    // The draw is 0 or 1, so about half of the chicks get cheeks.
    avatar.cheeks = generator.bounded(2u) == 1;
    return avatar;
}

ChickAvatar ChickAvatar::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"chick");
    // The defaults set here do not reach the result, since each field is overwritten below or the
    // read throws.
    ChickAvatar avatar;
    avatar.body = requiredColor(record, u"body");
    avatar.shell = requiredColor(record, u"shell");
    avatar.eyes = requiredColor(record, u"eyes");
    avatar.beak = requiredColor(record, u"beak");
    avatar.accent = requiredColor(record, u"accent");
    avatar.background = requiredColor(record, u"background");
    avatar.expression = requiredCase<ChickExpression>(record, u"expression");
    avatar.beakStyle = requiredCase<ChickBeak>(record, u"beakStyle");
    avatar.shellStyle = requiredCase<ChickShell>(record, u"shellStyle");
    avatar.accessory = requiredCase<ChickAccessory>(record, u"accessory");
    avatar.backdrop = requiredCase<ChickBackdrop>(record, u"backdrop");
    avatar.cheeks = record.requiredBool(u"cheeks");
    return avatar;
}

JSONValue ChickAvatar::toJson() const
{
    // These keys must match the ones fromJson requires. If one were left out or renamed here, the
    // stored chick could not be read back and the bot would show the classic one.
    return JSONObject{{u"body"_s, body.toJson()}, {u"shell"_s, shell.toJson()}, {u"eyes"_s, eyes.toJson()},
        {u"beak"_s, beak.toJson()}, {u"accent"_s, accent.toJson()}, {u"background"_s, background.toJson()},
        {u"expression"_s, rawValue(expression)}, {u"beakStyle"_s, rawValue(beakStyle)},
        {u"shellStyle"_s, rawValue(shellStyle)}, {u"accessory"_s, rawValue(accessory)},
        {u"backdrop"_s, rawValue(backdrop)}, {u"cheeks"_s, cheeks}};
}
