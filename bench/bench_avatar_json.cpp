// Writing the bot icons' synchronisation state (about 1 MB of JSON) whose bot ids mix private-use
// characters just below U+FFFF with characters above it, so that the map's UTF-16 order and the
// JSON object's code-point order differ; against inserting the members one by one in map order.
#include "BenchTiming.h"
#include "companion/AvatarSyncState.h"

#include <QCoreApplication>

namespace {

AvatarSyncState largeState(qsizetype targetBytes)
{
    QList<JSONObject::Member> values;
    QList<JSONObject::Member> revisions;
    qsizetype bytes = 0;
    for (int i = 0; bytes < targetBytes; ++i) {
        const char32_t first = i % 2 == 0 ? char32_t(0xE000 + i / 2 % 0x1000) : char32_t(0x10000 + i / 2);
        const QString key = QString::fromUcs4(&first, 1) + QString::number(i);
        const BotAppearance appearance(
            QStringLiteral("bolt"), QStringLiteral("green"), std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
        values.append({key, appearance.toJson()});
        revisions.append({key, i});
        bytes += 2 * (key.toUtf8().size() + 6) + 120;
    }
    return AvatarSyncState::fromJson(JSONObject{{QStringLiteral("values"), JSONObject::fromMembers(values)},
        {QStringLiteral("revisions"), JSONObject::fromMembers(revisions)}, {QStringLiteral("pending"), JSONObject()},
        {QStringLiteral("conflicts"), JSONObject()}, {QStringLiteral("legacy"), JSONArray()}});
}

// How the values were written before: one insert per bot, in the map's order.
JSONValue insertedOneByOne(const AvatarSyncState &state)
{
    JSONObject object;
    for (auto it = state.values().cbegin(); it != state.values().cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const AvatarSyncState state = largeState(1024 * 1024);
    const QByteArray written = state.toJson().toJson();
    std::printf("%lld bots, %lld bytes of JSON\n", qint64(state.values().size()), qint64(written.size()));
    report("AvatarSyncState::toJson, members sorted once", medianMicroseconds(7, [&] { (void)state.toJson(); }));
    report("values inserted one by one in map order", medianMicroseconds(3, [&] { (void)insertedOneByOne(state); }));
    return 0;
}
