/*
 * Checks the bot icon value and the chick avatar inside it: the default derived from a profile id,
 * reading and writing JSON, the named presets and random chicks. Two ways of reading meet here. An
 * appearance fills in what is missing and replaces a chick it cannot read with the classic one,
 * while a chick read by itself refuses any missing or wrong member. One JSON text of the classic
 * chick serves as the reference, and other cases are made from it by changing single members.
 */
#include "JsonEdit.h"
#include "companion/BotAppearance.h"
#include "companion/ChickPreset.h"

#include "errors/JsonError.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Takes zero-terminated text, so it suits literals without embedded zero bytes.
JSONValue parsed(const char *text)
{
    return JSONValue::parse(QByteArrayView(text));
}

// The default chick as the wire writes it.
const char *classicChickJson = R"({"body":{"rgb":10212842},"shell":{"rgb":15987432},"eyes":{"rgb":3560292},
    "beak":{"rgb":15709806},"accent":{"rgb":15578573},"background":{"rgb":15395039},"expression":"classic",
    "beakStyle":"classic","shellStyle":"plain","accessory":"none","backdrop":"gradient","cheeks":false})";

// Turns a refusal into false, so a test can check for either outcome. Only JsonError is caught;
// any other exception leaves the function and fails the test.
bool decodes(const JSONValue &json)
{
    try {
        ChickAvatar::fromJson(json);
        return true;
    } catch (const JsonError &) {
        return false;
    }
}

} // namespace

// Bot icons: the appearance value, its default per profile id, and the chick avatar model.
class BotAppearanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The slots run in this order, and each one ending in _data supplies the rows of the test
    // named like it.
    void profileHash_data();
    void profileHash();
    void initialAppearance_data();
    void initialAppearance();
    void appearanceReading_data();
    void appearanceReading();
    void appearanceReadingFailures_data();
    void appearanceReadingFailures();
    void appearanceRoundTrip();
    void styleFromTheInitialiser();
    void chickColours();
    void chickJson();
    void chickReadingIsStrict_data();
    void chickReadingIsStrict();
    void presets();
    void randomChicks();
};

// The hash multiplies by 31 and adds the next UTF-8 byte: "abc" gives (97 * 31 + 98) * 31 + 99 =
// 96354. An empty id stays at 0.
void BotAppearanceTest::profileHash_data()
{
    QTest::addColumn<QString>("profileID");
    QTest::addColumn<qint32>("hash");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("abc") << "abc" << 96354;
    // Seven bytes: the low 31 bits of each step remain.
    QTest::newRow("default") << "default" << 1544803905;
    // The bytes are C3 and A9, so 195 * 31 + 169 = 6214. Hashing the single UTF-16 unit would give
    // 233 instead.
    QTest::newRow("e with acute accent, two UTF-8 bytes") << "\u00E9" << 6214;
}

void BotAppearanceTest::profileHash()
{
    QFETCH(QString, profileID);
    QFETCH(qint32, hash);
    QCOMPARE(BotAppearance::profileHash(profileID), hash);
}

// The rows fit an index of the hash modulo 6 for preset and body. 0 and 96354 both leave 0, which
// is classic in sky; 6214 leaves 4, which is royal, fifth in the list of presets, and sunshine,
// palette[4]. A change to the order of either list would change the default icons of existing
// profiles.
void BotAppearanceTest::initialAppearance_data()
{
    QTest::addColumn<QString>("profileID");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("color");
    QTest::addColumn<ChickPreset>("preset");
    QTest::addColumn<quint32>("body");
    QTest::newRow("empty") << ""
                           << "bird.fill"
                           << "blue" << ChickPreset::classic << ChickColor::sky.rgb;
    QTest::newRow("abc") << "abc"
                         << "terminal.fill"
                         << "indigo" << ChickPreset::classic << ChickColor::sky.rgb;
    QTest::newRow("e with acute accent") << "\u00E9"
                                         << "bolt.fill"
                                         << "teal" << ChickPreset::royal << ChickColor::sunshine.rgb;
}

void BotAppearanceTest::initialAppearance()
{
    QFETCH(QString, profileID);
    QFETCH(QString, symbol);
    QFETCH(QString, color);
    QFETCH(ChickPreset, preset);
    QFETCH(quint32, body);
    const BotAppearance appearance = BotAppearance::initial(profileID);
    QCOMPARE(appearance.symbol, symbol);
    QCOMPARE(appearance.color, color);
    QCOMPARE(appearance.image, std::nullopt);
    QCOMPARE(appearance.style, BotIconStyle::chick);
    // The body colour is chosen apart from the preset, so it replaces the one that the preset
    // brings along; all other parts must be the preset's.
    ChickAvatar chick = avatar(preset);
    chick.body = ChickColor(body);
    QCOMPARE(appearance.chick, chick);
    // The default has to be the same on every call, as it is worked out again from the id rather
    // than stored.
    QCOMPARE(BotAppearance::initial(profileID), appearance);
}

// Missing and null members get defaults: bird.fill, blue and no image. A style that is missing or
// not recognised follows the image, photo if there is one and symbol if not. Each row expects the
// classic chick, because none of them holds a chick that can be read in full.
void BotAppearanceTest::appearanceReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("color");
    QTest::addColumn<std::optional<QByteArray>>("image");
    QTest::addColumn<BotIconStyle>("style");
    QTest::addColumn<bool>("classicChick");
    // Typed like the column, because a bare std::nullopt has a type of its own and would not match
    // it.
    const std::optional<QByteArray> noImage;
    // "AAEC" decodes to the bytes 0, 1 and 2. The length is given since the first byte is zero and
    // would otherwise end the text at once.
    QTest::newRow("symbol and image only")
        << QByteArray(R"({"symbol":"leaf.fill","image":"AAEC"})") << "leaf.fill"
        << "blue" << std::optional(QByteArray("\x00\x01\x02", 3)) << BotIconStyle::photo << true;
    QTest::newRow("unknown style, no image") << QByteArray(R"({"style":"drawing"})") << "bird.fill"
                                             << "blue" << noImage << BotIconStyle::symbol << true;
    QTest::newRow("empty object") << QByteArray("{}") << "bird.fill"
                                  << "blue" << noImage << BotIconStyle::symbol << true;
    QTest::newRow("nulls") << QByteArray(R"({"symbol":null,"color":null,"image":null,"style":null,"chick":null})")
                           << "bird.fill"
                           << "blue" << noImage << BotIconStyle::symbol << true;
    QTest::newRow("style as number") << QByteArray(R"({"style":1,"image":"AA=="})") << "bird.fill"
                                     << "blue" << std::optional(QByteArray(1, '\0')) << BotIconStyle::photo << true;
    // Style names are matched by case, so "Chick" is unknown and falls back to symbol instead of
    // giving the chick style.
    QTest::newRow("style in capitals") << QByteArray(R"({"style":"Chick"})") << "bird.fill"
                                       << "blue" << noImage << BotIconStyle::symbol << true;
    QTest::newRow("explicit style against the image")
        << QByteArray(R"({"symbol":"sparkles","color":"teal","image":"AA==","style":"chick"})") << "sparkles"
        << "teal" << std::optional(QByteArray(1, '\0')) << BotIconStyle::chick << true;
    // The body's colour is not kept: a chick that lacks members is replaced as a whole, not filled
    // up member by member.
    QTest::newRow("chick with only a body")
        << QByteArray(R"({"style":"chick","chick":{"body":{"rgb":1}}})") << "bird.fill"
        << "blue" << noImage << BotIconStyle::chick << true;
    QTest::newRow("chick as text") << QByteArray(R"({"chick":"classic"})") << "bird.fill"
                                   << "blue" << noImage << BotIconStyle::symbol << true;
    // Symbol and colour are kept as plain text, so a name that this program does not know survives
    // being read.
    QTest::newRow("names outside the tables kept") << QByteArray(R"({"symbol":"x.y","color":"red"})") << "x.y"
                                                   << "red" << noImage << BotIconStyle::symbol << true;
}

void BotAppearanceTest::appearanceReading()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, symbol);
    QFETCH(QString, color);
    QFETCH(std::optional<QByteArray>, image);
    QFETCH(BotIconStyle, style);
    QFETCH(bool, classicChick);
    const BotAppearance appearance = BotAppearance::fromJson(JSONValue::parse(json));
    QCOMPARE(appearance.symbol, symbol);
    QCOMPARE(appearance.color, color);
    QCOMPARE(appearance.image, image);
    QCOMPARE(appearance.style, style);
    QCOMPARE(appearance.chick == ChickAvatar::classic, classicChick);
}

// The tolerance ends at the outer object and at symbol, colour and image: a value of the wrong
// type there is an error, unlike a wrong style or chick. "AAE" is refused because it lacks the
// padding to a multiple of four characters.
void BotAppearanceTest::appearanceReadingFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("array") << QByteArray(R"([{"symbol":"leaf.fill"}])");
    QTest::newRow("text") << QByteArray(R"("leaf.fill")");
    QTest::newRow("symbol as number") << QByteArray(R"({"symbol":5})");
    QTest::newRow("color as boolean") << QByteArray(R"({"color":true})");
    QTest::newRow("image not base64") << QByteArray(R"({"image":"AAE"})");
    QTest::newRow("image as array") << QByteArray(R"({"image":[0,1]})");
}

void BotAppearanceTest::appearanceReadingFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(JsonError, BotAppearance::fromJson(JSONValue::parse(json)));
}

void BotAppearanceTest::appearanceRoundTrip()
{
    const BotAppearance plain(
        u"heart.fill"_s, u"pink"_s, std::nullopt, BotIconStyle::symbol, avatar(ChickPreset::royal));
    // Without an image the member is left out, not written as null.
    QVERIFY(!plain.toJson().object().contains(u"image"));
    QCOMPARE(plain.toJson()[u"style"], JSONValue(u"symbol"_s));
    QCOMPARE(BotAppearance::fromJson(plain.toJson()), plain);

    const BotAppearance photo(u"heart.fill"_s, u"pink"_s, QByteArray("\xFF\xD8\xFF", 3), std::nullopt, {});
    // The bytes FF D8 FF are the four groups of six bits 63, 61, 35 and 63, which base64 writes as
    // "/9j/".
    QCOMPARE(photo.toJson()[u"image"], JSONValue(u"/9j/"_s));
    QCOMPARE(BotAppearance::fromJson(JSONValue::parse(photo.toJson().toJson())), photo);

    // The image takes part in equality, byte for byte.
    BotAppearance otherPhoto = photo;
    // Only the last bit of the last byte differs, and the length is the same.
    otherPhoto.image = QByteArray("\xFF\xD8\xFE", 3);
    QVERIFY(otherPhoto != photo);
    otherPhoto.image = std::nullopt;
    QVERIFY(otherPhoto != photo);
}

void BotAppearanceTest::styleFromTheInitialiser()
{
    // A style left open becomes photo with an image and symbol without one. A given style stands
    // in either case, even photo without an image, so code that draws a photo cannot rely on an
    // image being there.
    QCOMPARE(BotAppearance(u"s"_s, u"c"_s, QByteArray("x"), std::nullopt, {}).style, BotIconStyle::photo);
    QCOMPARE(BotAppearance(u"s"_s, u"c"_s, std::nullopt, std::nullopt, {}).style, BotIconStyle::symbol);
    QCOMPARE(BotAppearance(u"s"_s, u"c"_s, QByteArray("x"), BotIconStyle::chick, {}).style, BotIconStyle::chick);
    QCOMPARE(BotAppearance(u"s"_s, u"c"_s, std::nullopt, BotIconStyle::photo, {}).style, BotIconStyle::photo);
    QCOMPARE(allCases<BotIconStyle>(), (QList{BotIconStyle::chick, BotIconStyle::symbol, BotIconStyle::photo}));
    QCOMPARE(rawValue(BotIconStyle::photo), u"photo"_s);
    // Raw names are matched by case, which is why a capitalised style in JSON counts as unknown.
    QCOMPARE(fromRawValue<BotIconStyle>(u"Photo"), std::nullopt);
}

void BotAppearanceTest::chickColours()
{
    // The top eight bits take no part in equality. The hash has to ignore them too, since equal
    // colours with different hashes would break lookups in a QSet or QHash.
    QCOMPARE(ChickColor(0xFF9BD5EA), ChickColor::sky);
    QCOMPARE(qHash(ChickColor(0x019BD5EA)), qHash(ChickColor::sky));
    QCOMPARE(ChickColor::palette.size(), 12u);
    QCOMPARE(ChickColor::palette[4], ChickColor::sunshine);
    QCOMPARE(ChickColor::palette[11].rgb, 0x28384Du);
    // Reading keeps all 32 bits, unmasked.
    QCOMPARE(ChickColor::fromJson(parsed(R"({"rgb":4294967295})")).rgb, 0xFFFFFFFFu);
    // 4294967295 is the largest value of 32 bits. One more, a negative number, a fraction, text
    // and a missing member are refused rather than cut down to fit.
    for (const char *bad : {R"({"rgb":4294967296})", R"({"rgb":-1})", R"({"rgb":1.5})", R"({"rgb":"1"})", "{}"})
        QVERIFY_THROWS_EXCEPTION(JsonError, ChickColor::fromJson(parsed(bad)));
}

void BotAppearanceTest::chickJson()
{
    QCOMPARE(ChickAvatar(), ChickAvatar::classic);
    QCOMPARE(ChickAvatar::classic.toJson(), parsed(classicChickJson));
    QCOMPARE(ChickAvatar::fromJson(parsed(classicChickJson)), ChickAvatar::classic);
    // Each preset is read back twice, from the JSON value itself and from its text, so that a loss
    // in writing or parsing the text shows as well.
    for (const ChickPreset preset : allCases<ChickPreset>()) {
        QCOMPARE(ChickAvatar::fromJson(avatar(preset).toJson()), avatar(preset));
        QCOMPARE(ChickAvatar::fromJson(JSONValue::parse(avatar(preset).toJson().toJson())), avatar(preset));
    }
    // Keys not listed are ignored.
    QCOMPARE(
        ChickAvatar::fromJson(withMember(parsed(classicChickJson), u"hat"_s, JSONValue(true))), ChickAvatar::classic);
}

void BotAppearanceTest::chickReadingIsStrict_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    // A null array, as opposed to the text "null", means that the member is taken out. The row
    // "null backdrop" has the member present with a null value, which must be refused just the
    // same.
    const QByteArray removed;
    QTest::newRow("no cheeks") << "cheeks" << removed;
    QTest::newRow("cheeks as number") << "cheeks" << QByteArray("0");
    QTest::newRow("expression Happy") << "expression" << QByteArray(R"("Happy")");
    QTest::newRow("no body") << "body" << removed;
    QTest::newRow("body without rgb") << "body/rgb" << removed;
    QTest::newRow("body as number") << "body" << QByteArray("10212842");
    QTest::newRow("unknown accessory") << "accessory" << QByteArray(R"("cape")");
    QTest::newRow("null backdrop") << "backdrop" << QByteArray("null");
    QTest::newRow("beak style under the wire key") << "beakStyle" << removed;
}

void BotAppearanceTest::chickReadingIsStrict()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    const auto edit = value.isNull() ? std::nullopt : std::optional(JSONValue::parse(value));
    // The body is made rose first, so the chick is not the classic one to begin with. Were a
    // broken member just skipped, as in the row without cheeks, the appearance below would hold a
    // rose chick and the comparison with the classic one would fail.
    JSONValue chick
        = withMember(withMember(parsed(classicChickJson), u"body"_s, ChickColor::rose.toJson()), path, edit);
    QVERIFY(!decodes(chick));
    // Inside an appearance the chick falls back to the classic one.
    const JSONValue appearance = JSONObject{{u"style"_s, u"chick"_s}, {u"chick"_s, chick}};
    QCOMPARE(BotAppearance::fromJson(appearance).chick, ChickAvatar::classic);
    // The same chick without the edit can be read, so the refusal above is due to the edit alone.
    QVERIFY(decodes(withMember(parsed(classicChickJson), u"body"_s, ChickColor::rose.toJson())));
}

void BotAppearanceTest::presets()
{
    QCOMPARE(allCases<ChickPreset>(),
        (QList{ChickPreset::classic, ChickPreset::explorer, ChickPreset::sunshine, ChickPreset::daydream,
            ChickPreset::royal, ChickPreset::blossom}));
    QCOMPARE(avatar(ChickPreset::classic), ChickAvatar::classic);
    // Presets may not vary eyes, beak colour or beak style; random chicks keep the first two of
    // these as well.
    for (const ChickPreset preset : allCases<ChickPreset>()) {
        const ChickAvatar chick = avatar(preset);
        QCOMPARE(chick.eyes, ChickColor::ink);
        QCOMPARE(chick.beak, ChickColor::orange);
        QCOMPARE(chick.beakStyle, ChickBeak::classic);
    }
    const ChickAvatar daydream = avatar(ChickPreset::daydream);
    QCOMPARE(daydream.body, ChickColor::lilac);
    QCOMPARE(daydream.shell, ChickColor::rose);
    QCOMPARE(daydream.accent, ChickColor::rose);
    QCOMPARE(daydream.background, ChickColor::midnight);
    QCOMPARE(daydream.expression, ChickExpression::sleepy);
    QCOMPARE(daydream.shellStyle, ChickShell::speckled);
    QCOMPARE(daydream.accessory, ChickAccessory::none);
    QCOMPARE(daydream.backdrop, ChickBackdrop::confetti);
    QVERIFY(!daydream.cheeks);
    const ChickAvatar blossom = avatar(ChickPreset::blossom);
    // Starts from the classic chick's JSON and replaces six members, beginning with the innermost
    // call. The other six, such as shell and expression, must therefore still be the classic ones.
    QCOMPARE(blossom.toJson(),
        withMember(withMember(withMember(withMember(withMember(withMember(parsed(classicChickJson), u"body"_s,
                                                                   ChickColor::rose.toJson()),
                                                        u"accent"_s, ChickColor::lilac.toJson()),
                                             u"background"_s, ChickColor::mint.toJson()),
                                  u"shellStyle"_s, JSONValue(u"striped"_s)),
                       u"accessory"_s, JSONValue(u"bow"_s)),
            u"cheeks"_s, JSONValue(true)));
    // Without its special case "default" would get the daydream preset in rose.
    QCOMPARE(BotAppearance::initial(u"default").chick, ChickAvatar::classic);
    // The hash 1544803905 leaves 3 modulo 6, the place of daydream in the list of presets, so the
    // classic chick cannot come from the hash.
    QCOMPARE(BotAppearance::initial(u"default").symbol, u"sparkles"_s);
    QCOMPARE(BotAppearance::initial(u"default").color, u"teal"_s);
}

void BotAppearanceTest::randomChicks()
{
    // Two generators with the same seed give the same numbers, so each chick can be made twice and
    // compared. It also makes the run repeatable: the sets below cannot fill up differently from
    // one run to the next.
    QRandomGenerator first(20240611);
    QRandomGenerator second(20240611);
    QSet<quint32> bodies;
    QSet<ChickBackdrop> backdrops;
    QSet<bool> cheeks;
    for (int i = 0; i < 300; ++i) {
        const ChickAvatar chick = ChickAvatar::random(first);
        QCOMPARE(ChickAvatar::random(second), chick);
        QCOMPARE(chick.eyes, ChickColor::ink);
        QCOMPARE(chick.beak, ChickColor::orange);
        QVERIFY(chick.backdrop != ChickBackdrop::clear);
        // Bodies come from the first six palette colours only. If the colour is not among them,
        // std::find returns the end it was given, palette.begin() + 6.
        QVERIFY(std::find(ChickColor::palette.begin(), ChickColor::palette.begin() + 6, chick.body)
            != ChickColor::palette.begin() + 6);
        bodies.insert(chick.body.rgb);
        backdrops.insert(chick.backdrop);
        cheeks.insert(chick.cheeks);
    }
    // Over 300 chicks each permitted body, three backdrops and both settings of the cheeks must
    // turn up, so a choice that is stuck or too narrow is noticed.
    QCOMPARE(bodies.size(), 6);
    QCOMPARE(backdrops.size(), 3);
    QCOMPARE(cheeks.size(), 2);

    // Ten draws per chick: the generators stay in step with one that made ten draws itself.
    QRandomGenerator drawn(7);
    // bounded() takes one number from the generator whatever its limit, so ten calls move it on by
    // ten. The next number of both generators agrees only if making a chick used as many; an added
    // or dropped draw would change all chicks that follow from the same seed.
    QRandomGenerator counted(7);
    ChickAvatar::random(drawn);
    for (int i = 0; i < 10; ++i)
        counted.bounded(2u);
    QCOMPARE(drawn.generate(), counted.generate());
}

// The test runs without a window system, and the moc output must come after the class that is
// declared in this source.
QTEST_GUILESS_MAIN(BotAppearanceTest)
#include "tst_botappearance.moc"
