/*
 * Holds JSONValue's reader, writer, lookups and memory use to fixed expectations and to a second,
 * simpler reader. Text goes through JSONValue::parse into a tree, which the tests look up,
 * compare, write with toJson and read again. For the comparison, simplyRead builds a tree of the
 * same text from simdjson's own, and DocumentGenerator supplies seeded documents for both. Later
 * tests keep parts of a tree beyond their document, free trees on a second thread and measure
 * memory; the two that measure are skipped when the C library's heap is not in use.
 */
#include "errors/JsonError.h"
#include "model/JSONValue.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include <simdjson.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Reads up to the terminating NUL, so a text with a NUL byte in it cannot be passed this way.
JSONValue parsed(const char *text)
{
    return JSONValue::parse(QByteArrayView(text));
}

// Arrays nested so that the innermost value lies at the depth (the outermost array is at 1).
JSONValue nestedTo(int depth, JSONValue innermost)
{
    // Depth 1 is the value itself and each level more wraps it once: nestedTo(3, 1) is [[1]], with
    // the 1 at depth 3.
    JSONValue value = std::move(innermost);
    for (int level = 1; level < depth; ++level)
        value = JSONArray{value};
    return value;
}

// The plain way to read simdjson's tree: each text decoded on its own, each object sorted and
// its repeated keys merged by JSONObject::fromMembers. The reader must agree with it.
JSONValue simplyConverted(simdjson::dom::element element)
{
    const auto text = [](std::string_view utf8) {
        // By default the decoder drops a byte-order mark at the start of its input. The flag keeps
        // it as a character, as it belongs to the JSON text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size()))));
    };
    // The type is known in each case, so value_unsafe() can skip the error check that simdjson's
    // results otherwise ask for.
    switch (element.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
        return {};
    case simdjson::dom::element_type::BOOL:
        return bool(element.get_bool().value_unsafe());
    case simdjson::dom::element_type::INT64:
        return double(element.get_int64().value_unsafe());
    // simdjson uses this type only for integers too large for a signed 64-bit one. As a double,
    // either integer type may be rounded above 2 to the 53rd.
    case simdjson::dom::element_type::UINT64:
        return double(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return element.get_double().value_unsafe();
    case simdjson::dom::element_type::STRING:
        return text(element.get_string().value_unsafe());
    case simdjson::dom::element_type::ARRAY: {
        const auto elements = element.get_array().value_unsafe();
        JSONArray array;
        for (const auto child : elements)
            array.append(simplyConverted(child));
        return array;
    }
    case simdjson::dom::element_type::OBJECT: {
        const auto fields = element.get_object().value_unsafe();
        // The members are collected in document order with their repeats, since fromMembers needs
        // that order to let the last of equal keys win.
        QList<JSONObject::Member> members;
        for (const auto field : fields)
            members.append({text(field.key), simplyConverted(field.value)});
        return JSONObject::fromMembers(std::move(members));
    }
    }
    // Each case above returns, so this serves only an element type without a case.
    return {};
}

// Null when simdjson refuses the text.
std::optional<JSONValue> simplyRead(QByteArrayView utf8)
{
    // The parser owns the tree that the result points into, so it has to live until the conversion
    // is done. The converted value holds its own copies and may leave the function.
    simdjson::dom::parser parser;
    // simdjson reads some bytes past the end of its input; the padded copy provides them.
    const auto result = parser.parse(simdjson::padded_string(std::string_view(utf8.data(), size_t(utf8.size()))));
    if (result.error())
        return std::nullopt;
    return simplyConverted(result.value_unsafe());
}

// Random JSON text shaped like a server's replies: objects of a few keys, mostly in one order
// and sometimes shuffled, repeated, or with keys that are prefixes of others; texts of every
// length with escapes, byte-order marks and characters beyond the basic plane.
class DocumentGenerator
{
public:
    // One seed gives one document, so a failure can be repeated from the seed alone.
    explicit DocumentGenerator(quint32 seed)
        : m_random(seed)
    { }

    QByteArray document() { return value(1); }

private:
    QByteArray value(int depth)
    {
        // Past depth 6 only the first four kinds, which hold no other values, can be drawn. This
        // ends the recursion: the deepest containers lie at depth 6 and their contents at 7.
        const int kind = depth > 6 ? int(m_random.bounded(4)) : int(m_random.bounded(7));
        switch (kind) {
        case 0:
            return quoted(text());
        case 1:
            return number();
        case 2:
            return m_random.bounded(2) ? "true" : "false";
        case 3:
            return "null";
        case 4:
        case 5:
            return object(depth);
        default:
            return array(depth);
        }
    }

    QByteArray object(int depth)
    {
        // The keys are JSON source, already escaped, and go between quotes as they are. "id" is a
        // prefix of "id_", and the character U+E000 and the escaped pair for U+1F600 sort one way
        // by code point and the other way by UTF-16 unit.
        static const QList<QByteArray> keys{"id", "role", "content", "i", "id_", "\\u00e9t\\u00e9", "\\ud83d\\ude00",
            "\ufeffbom", "", "\uE000", "tool_calls", "a\\b"};
        QList<QByteArray> chosen;
        const int count = int(m_random.bounded(7));
        // Two times in three the key at place i is the i-th of the list, otherwise one drawn from
        // all twelve. Most objects thus begin their keys alike, while some keys are skipped or
        // repeated. With at most 6 members, i stays within the list.
        for (int i = 0; i < count; ++i)
            chosen.append(keys[m_random.bounded(3) ? i : int(m_random.bounded(keys.size()))]);
        if (m_random.bounded(5) == 0)
            std::shuffle(chosen.begin(), chosen.end(), m_random);
        QByteArray out = "{";
        for (const QByteArray &key : chosen) {
            // Longer than the opening brace means that a member is already written.
            if (out.size() > 1)
                out += ',';
            out += '"' + key + "\":" + value(depth + 1);
        }
        return out + '}';
    }

    QByteArray array(int depth)
    {
        QByteArray out = "[";
        // The outermost array has up to 39 elements, an inner one up to 5, which keeps the whole
        // document from growing out of hand.
        const int count = int(m_random.bounded(depth == 1 ? 40 : 6));
        for (int i = 0; i < count; ++i)
            out += (i ? "," : "") + value(depth + 1);
        return out + ']';
    }

    QByteArray number()
    {
        switch (m_random.bounded(4)) {
        case 0:
            // Shifting 64 random bits by 0 to 63 places gives numbers of every length, from one
            // bit up. The cast makes a number negative when its top bit is still set.
            return QByteArray::number(qint64(m_random.generate64() >> m_random.bounded(64)));
        case 1:
            // Without its top bit the number is at most 2 to the 63rd less 1, so it still fits a
            // signed 64-bit integer with the minus sign before it.
            return "-" + QByteArray::number(m_random.generate64() >> 1);
        case 2:
            // 17 significant digits are enough for a double to be read back exactly.
            return QByteArray::number(m_random.generateDouble() * 1e6 - 5e5, 'g', 17);
        default:
            return "-0.0";
        }
    }

    QString text()
    {
        // Each piece is JSON source and complete in itself, either plain characters or one whole
        // escape, so any sequence of them is a valid text.
        static const QStringList pieces{u"plain "_s, u"é"_s, u"😀"_s, u"\\\\"_s, u"\\\""_s, u"\\n"_s, u"\\u0000"_s,
            u"\uFEFF"_s, u"\uFFFD"_s, u"日本"_s, u"<b>"_s};
        QString out;
        // One text in ten may reach 2999 pieces; the rest have at most 11.
        const int count = m_random.bounded(10) == 0 ? int(m_random.bounded(3000)) : int(m_random.bounded(12));
        for (int i = 0; i < count; ++i)
            out += pieces[m_random.bounded(pieces.size())];
        return out;
    }

    // Adds the quotes only; the text must be escaped beforehand.
    static QByteArray quoted(const QString &escaped) { return '"' + escaped.toUtf8() + '"'; }

    QRandomGenerator m_random;
};

// What the C library's heap has handed out.
qint64 heapBytesInUse()
{
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so only the sum
    // covers all sizes.
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
}

// Whether the C library's heap is the one in use (a sanitizer brings its own).
bool heapIsTheCLibrarys()
{
    const qint64 before = heapBytesInUse();
    // One mebibyte, requested while the counter is watched. If another allocator serves it, the C
    // library's count does not rise by that much.
    const QByteArray probe(1 << 20, 'x');
    return heapBytesInUse() - before >= probe.size();
}

// Reads the resident size of the whole process, not of one thread, from a line such as "VmRSS:
// 1234 kB"; -1 when the file cannot be opened or has no such line.
long residentKilobytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

class JSONValueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEachKind_data();
    void readsEachKind();
    void readsNesting();
    void readsIntegersBeyondSixtyFourBits();
    void readsTextUnchanged_data();
    void readsTextUnchanged();
    void readsKeysUnchanged();
    void refusesTextThatIsNotJson_data();
    void refusesTextThatIsNotJson();
    void refusesNoText();
    void subscriptOfNonObjectsIsNull();
    void accessorsNeverCoerce();
    void textContent_data();
    void textContent();
    void equality();
    void writesNumbers_data();
    void writesNumbers();
    void refusesToWriteNonFiniteNumbers();
    void refusesToWriteLoneSurrogates_data();
    void refusesToWriteLoneSurrogates();
    void writesAndReadsBack();
    void writesAndReadsUpToTheDepthLimit();
    void lastDuplicateKeyWins();
    void findsKeysInAnyEncoding();
    void textsOutliveTheirDocument();
    void containersOutliveTheirDocument();
    void readsAsTheSimpleReaderDoes_data();
    void readsAsTheSimpleReaderDoes();
    void readsGeneratedDocumentsAsTheSimpleReaderDoes();
    void treesAreFreedOnAnyThread();
    void keptPartsOfSmallDocumentsHoldLittleMemory();
    void readsMuchLargerThanUsualGiveTheirMemoryBack_data();
    void readsMuchLargerThanUsualGiveTheirMemoryBack();
};

void JSONValueTest::readsEachKind_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("true") << QByteArray("true") << int(JSONValue::Kind::Bool);
    // White space around a value is allowed.
    QTest::newRow("false") << QByteArray(" false ") << int(JSONValue::Kind::Bool);
    QTest::newRow("one") << QByteArray("1") << int(JSONValue::Kind::Number);
    QTest::newRow("fraction") << QByteArray("-2.5e3") << int(JSONValue::Kind::Number);
    QTest::newRow("null") << QByteArray("null") << int(JSONValue::Kind::Null);
    QTest::newRow("string") << QByteArray("\"x\"") << int(JSONValue::Kind::String);
    QTest::newRow("object") << QByteArray("{}") << int(JSONValue::Kind::Object);
    QTest::newRow("array") << QByteArray("[]") << int(JSONValue::Kind::Array);
}

void JSONValueTest::readsEachKind()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QCOMPARE(int(JSONValue::parse(text).kind()), kind);
}

void JSONValueTest::readsNesting()
{
    const JSONValue value = parsed(R"({"a":[1,{"b":"é\u00e9\n"},null,true],"c":{"d":{"e":-0.25}}})");
    QCOMPARE(value["a"].array().size(), 4);
    QCOMPARE(value["a"].array()[0].number(), 1.0);
    // The character written directly and the same one written as an escape read alike.
    QCOMPARE(value["a"].array()[1]["b"].string(), QStringLiteral("éé\n"));
    QVERIFY(value["a"].array()[2].isNull());
    QVERIFY(value["a"].array()[3].boolValue());
    QCOMPARE(value["c"]["d"]["e"].number(), -0.25);
    // A missing key gives null and a subscript of null gives null again, so a chain of lookups
    // needs no checks in between.
    QVERIFY(value["c"]["missing"]["deeper"].isNull());
}

void JSONValueTest::readsIntegersBeyondSixtyFourBits()
{
    // An integer too long for 64 bits becomes the nearest double and is not refused.
    QCOMPARE(parsed("123456789012345678901234567890").number(), 123456789012345678901234567890.0);
    QCOMPARE(parsed(R"({"n":[-99999999999999999999,"12345678901234567890123"]})")["n"].array()[0].number(),
        -99999999999999999999.0);
    // The same digits inside quotes stay a string, even beside numbers.
    QCOMPARE(parsed(R"({"n":[1,"12345678901234567890123"]})")["n"].array()[1].string(),
        QStringLiteral("12345678901234567890123"));
    // The largest unsigned 64-bit integer, 2 to the 64th less 1, has no double of its own and
    // reads as 2 to the 64th; the literal on the right rounds the same way.
    QCOMPARE(parsed("18446744073709551615").number(), 18446744073709551615.0);
}

void JSONValueTest::readsTextUnchanged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("string");
    const QString bom(QChar(0xFEFF));
    // The literal is split because a hexadecimal escape takes all hexadecimal digits that follow:
    // without the break, "abc" would become part of the last \x escape.
    QTest::newRow("leading byte-order mark") << "[\"\xEF\xBB\xBF"
                                                "abc\"]"_ba
                                             << bom + u"abc"_s;
    QTest::newRow("escaped leading byte-order mark") << R"(["\ufeffabc"])"_ba << bom + u"abc"_s;
    QTest::newRow("two leading byte-order marks") << R"(["\ufeff\ufeff"])"_ba << bom + bom;
    QTest::newRow("byte-order mark alone") << R"(["\ufeff"])"_ba << bom;
    QTest::newRow("inner byte-order mark") << R"(["a\ufeff"])"_ba << u"a"_s + bom;
    QTest::newRow("astral") << R"(["\ud83d\ude00x"])"_ba << u"😀x"_s;
}

void JSONValueTest::readsTextUnchanged()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, string);
    const JSONValue value = JSONValue::parse(text);
    // The fallback makes a value that is no string fail with a readable text, where reading an
    // empty optional would be undefined.
    QCOMPARE(value.array().value(0).string().value_or(u"(not a string)"_s), string);
    QCOMPARE(JSONValue::parse(value.toJson()), value);
}

void JSONValueTest::readsKeysUnchanged()
{
    // A key that is a byte-order mark is no empty key.
    const JSONValue object = parsed(R"({"\ufeff":1,"":2,"\ufeffk":3})");
    // The byte-order mark, the empty key and the mark followed by "k" are three keys. A reader
    // that dropped the mark would merge the first two.
    QCOMPARE(object.object().size(), 3);
    QCOMPARE(object[QString(QChar(0xFEFF))].number(), 1.0);
    QCOMPARE(object[u""].number(), 2.0);
    QCOMPARE(object[QString(QChar(0xFEFF)) + u'k'].number(), 3.0);
}

void JSONValueTest::refusesTextThatIsNotJson_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("white space") << QByteArray("  \r\n");
    QTest::newRow("unquoted key") << QByteArray("{a:1}");
    QTest::newRow("truncated") << QByteArray("{\"a\":[1,2");
    QTest::newRow("two values") << QByteArray("1 2");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("invalid utf-8") << QByteArray("\"\xff\"");
    QTest::newRow("leading zero") << QByteArray("012");
    // Long integers are accepted, but a point without a digit after it is still an error, however
    // long the number.
    QTest::newRow("long bad number") << QByteArray("[1234567890123456789012.]");
}

void JSONValueTest::refusesTextThatIsNotJson()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue::parse(text));
}

void JSONValueTest::refusesNoText()
{
    // A view of nothing has no address at all; an empty reply body reads as one.
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue::parse(QByteArrayView()));
}

void JSONValueTest::subscriptOfNonObjectsIsNull()
{
    // An empty object is among them: a missing key and a value that cannot have keys give the same
    // null.
    for (const char *text : {"[1,2]", "\"s\"", "3", "null", "{}", "true"})
        QVERIFY2(parsed(text)["a"].isNull(), text);
    const JSONValue value = parsed(R"({"present":null})");
    // The subscript does not tell a null member from an absent one; JSONObject::contains looks for
    // the key itself.
    QCOMPARE(value["present"], value["absent"]);
}

void JSONValueTest::accessorsNeverCoerce()
{
    // number() and string() give no value for another kind, array() and object() an empty
    // container, and boolValue() plain false. A false from boolValue() may therefore mean false or
    // no boolean at all.
    QVERIFY(!JSONValue(1).boolValue());
    QVERIFY(!JSONValue(true).number());
    QVERIFY(!JSONValue(3).string());
    QVERIFY(!JSONValue("3").number());
    QVERIFY(JSONValue(true).boolValue());
    QVERIFY(!JSONValue(false).boolValue());
    QVERIFY(!JSONValue().boolValue());
    QVERIFY(parsed(R"({"a":1})").array().isEmpty());
    QVERIFY(!JSONValue(JSONArray{1, 2}).string());
    QCOMPARE(JSONValue(JSONArray{1, 2}).array().size(), 2);
    QVERIFY(JSONValue("x").object().isEmpty());
}

void JSONValueTest::textContent_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("content");
    QTest::newRow("string") << QByteArray(R"("plain text")") << QStringLiteral("plain text");
    // Only objects in the array whose "text" is a string count: the bare "a", the part without a
    // text and the numeric 5 are passed over, and "b" and "c" are joined by a line break.
    QTest::newRow("mixed parts") << QByteArray(R"(["a",{"text":"b"},{"type":"x"},{"text":5},{"type":"t","text":"c"}])")
                                 << QStringLiteral("b\nc");
    // Parts are looked for in an array only, so a lone object gives nothing.
    QTest::newRow("object with text") << QByteArray(R"({"text":"no"})") << QString();
    QTest::newRow("empty array") << QByteArray("[]") << QString();
    QTest::newRow("number") << QByteArray("5") << QString();
    QTest::newRow("null") << QByteArray("null") << QString();
    // An empty text still counts as a part, hence the line break before "x".
    QTest::newRow("empty parts keep no line") << QByteArray(R"([{"text":""},{"text":"x"}])") << QStringLiteral("\nx");
}

void JSONValueTest::textContent()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, content);
    QCOMPARE(JSONValue::parse(text).textContent(), content);
}

void JSONValueTest::equality()
{
    // Numbers are compared as doubles, however they were written.
    QCOMPARE(parsed("1"), parsed("1.0"));
    // The order of keys in the text plays no part in equality; the order of array elements does.
    QCOMPARE(parsed(R"({"a":1,"b":[true,null]})"), parsed(R"({"b":[true,null],"a":1})"));
    QVERIFY(!(parsed("[1,2]") == parsed("[2,1]")));
    QVERIFY(!(parsed("1") == parsed("true")));
    QVERIFY(!(parsed("\"1\"") == parsed("1")));
    QVERIFY(!(parsed(R"({"a":1})") == parsed(R"({"a":1,"b":2})")));
    QCOMPARE(JSONValue(), JSONValue(nullptr));
}

void JSONValueTest::writesNumbers_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("three") << 3.0 << QByteArray("3");
    QTest::newRow("half") << 0.5 << QByteArray("0.5");
    QTest::newRow("fifty") << 50.0 << QByteArray("50");
    QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
    QTest::newRow("negative") << -12.75 << QByteArray("-12.75");
    QTest::newRow("large") << 1e21 << QByteArray("1e+21");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    // Written as a fraction, the zero is read back as a double; an integer has no negative zero,
    // so the sign would be lost there.
    QTest::newRow("negative zero keeps its sign") << -0.0 << QByteArray("-0.0");
}

void JSONValueTest::writesNumbers()
{
    QFETCH(double, number);
    QFETCH(QByteArray, text);
    QCOMPARE(JSONValue(number).toJson(), text);
    const double read = *JSONValue::parse(text).number();
    QCOMPARE(read, number);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    QCOMPARE(std::signbit(read), std::signbit(number));
}

void JSONValueTest::refusesToWriteNonFiniteNumbers()
{
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue(std::numeric_limits<double>::infinity()).toJson());
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue(std::numeric_limits<double>::quiet_NaN()).toJson());
    // The bad number lies inside an array inside an object; the whole write must fail, not just
    // leave out that part.
    const JSONValue nested(JSONObject{{QStringLiteral("a"), JSONArray{std::numeric_limits<double>::quiet_NaN()}}});
    QVERIFY_THROWS_EXCEPTION(JsonError, nested.toJson());
}

void JSONValueTest::refusesToWriteLoneSurrogates_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("high") << QString(QChar(0xD83D));
    QTest::newRow("low") << QString(QChar(0xDE00));
    QTest::newRow("high before text") << QString(QChar(0xD83D)) + u"x"_s;
    QTest::newRow("low after text") << u"x"_s + QChar(0xDE00);
    // Both halves are there, but a pair is valid only with the high one first.
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D);
}

void JSONValueTest::refusesToWriteLoneSurrogates()
{
    QFETCH(QString, text);
    // The reader refuses such text too; a silent replacement would change the value.
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue(text).toJson());
    // Keys are held to the same rule as texts.
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue(JSONObject{{text, 1}}).toJson());
}

void JSONValueTest::writesAndReadsBack()
{
    const JSONValue value(JSONObject{
        {QStringLiteral("text"), QStringLiteral("quote \" backslash \\ tab \t nul \u0001 é 😀")},
        {QStringLiteral("list"), JSONArray{1, 2.5, true, false, JSONValue(), QStringLiteral("")}},
        {QStringLiteral("nested"), JSONObject{{QStringLiteral("k"), QStringLiteral("v")}}},
    });
    const QByteArray text = value.toJson();
    QVERIFY(!text.contains('\n'));
    QVERIFY(!text.contains(' ') || text.contains("quote"));
    QCOMPARE(JSONValue::parse(text), value);
    QCOMPARE(JSONValue(QStringLiteral("a\u0001")).toJson(), QByteArray("\"a\\u0001\""));
    QCOMPARE(JSONValue(JSONObject{}).toJson(), QByteArray("{}"));
}

void JSONValueTest::writesAndReadsUpToTheDepthLimit()
{
    // The limit must not depend on what lies at the bottom: a number and an empty container count
    // as one level alike.
    for (const JSONValue &innermost : {JSONValue(1), JSONValue(JSONArray{}), JSONValue(JSONObject{})}) {
        const JSONValue deepest = nestedTo(JSONValue::maxDepth, innermost);
        QCOMPARE(JSONValue::parse(deepest.toJson()), deepest);
        const JSONValue tooDeep = nestedTo(JSONValue::maxDepth + 1, innermost);
        QVERIFY_THROWS_EXCEPTION(JsonError, tooDeep.toJson());
        // The extra brackets push the innermost value to maxDepth + 1, which the reader must
        // refuse just as the writer does.
        QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue::parse("[" + deepest.toJson() + "]"));
    }
    // The object lies at maxDepth - 1 and its member's array at maxDepth, which is still allowed.
    // One more array around it pushes the member past the limit, which shows that members count as
    // a level below their object.
    const JSONValue deepMember = nestedTo(JSONValue::maxDepth - 1, JSONObject{{u"k"_s, JSONArray{}}});
    QCOMPARE(JSONValue::parse(deepMember.toJson()), deepMember);
    QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue(JSONArray{deepMember}).toJson());
}

void JSONValueTest::lastDuplicateKeyWins()
{
    QCOMPARE(parsed(R"({"a":1,"b":2,"a":3})")["a"].number(), 3.0);
    // The repeated key leaves one member, not two.
    QCOMPARE(parsed(R"({"a":1,"b":2,"a":3})").object().size(), 2);
}

void JSONValueTest::findsKeysInAnyEncoding()
{
    // In code point order, the one order of keys. Characters from U+E000 to U+FFFF sort after the
    // surrogates of the higher planes in UTF-16 and before them by code point.
    const QStringList keys{u"a"_s, u"é"_s, QString(QChar(0xE000)), QString(QChar(0xFFFD)), u"𝄞x"_s, u"😀"_s};
    JSONObject object;
    // Inserted from last to first, so the order checked below must come from insert() and not from
    // the order of the calls.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        object.insert(keys[i], int(i));
    QStringList order;
    for (const JSONObject::Member &member : object)
        order.append(member.key);
    QCOMPARE(order, keys);
    // The whole list given at once in a mixed order must end up in the same order as single
    // insertions.
    QCOMPARE(
        JSONObject::fromMembers({{keys[2], 2}, {keys[4], 4}, {keys[0], 0}, {keys[5], 5}, {keys[1], 1}, {keys[3], 3}}),
        object);
    // Lookups depend on the sorted order. A UTF-16 key and the same key in UTF-8 must find the
    // same member, also where the two encodings would sort by bytes or units differently, as with
    // U+E000 and U+1F600.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QByteArray utf8 = keys[i].toUtf8();
        QCOMPARE(object.value(keys[i]).number(), double(i));
        QCOMPARE(object.value(QUtf8StringView(utf8)).number(), double(i));
        QVERIFY(object.contains(QUtf8StringView(utf8)));
        QCOMPARE(JSONValue(object)[QUtf8StringView(utf8)].number(), double(i));
    }
    // In Latin-1 the single byte E9 is "é", the key at index 1.
    QCOMPARE(object.value(QLatin1StringView("\xE9")).number(), 1.0);
    QVERIFY(object.remove(QUtf8StringView(keys[2].toUtf8())));
    QVERIFY(!object.contains(keys[2]));
    QCOMPARE(object.size(), keys.size() - 1);
}

// Keys and short texts of one document share their storage: each must stay whole, and change on
// its own, once the document and the others are gone.
void JSONValueTest::textsOutliveTheirDocument()
{
    QString text;
    QString key;
    // The copies are taken inside the block below and changed after it, when the document they
    // came from no longer exists.
    QStringList others;
    {
        const JSONValue document = JSONValue::parse(R"({"list":[{"k":"alpha","n":"é1"},{"k":"beta","n":"😀2"}]})");
        text = *document[u"list"].array()[0][u"k"].string();
        // Members are kept sorted, so begin() is "k", which comes before "n".
        key = document[u"list"].array()[1].object().begin()->key;
        for (const JSONValue &element : document[u"list"].array())
            others.append(*element[u"n"].string());
    }
    text.append(u"-changed"_s);
    key += u'!';
    // Shortens nothing but replaces the first character in place; the neighbouring text, "😀2",
    // must not change with it.
    others[0].replace(0, 1, u"e"_s);
    QCOMPARE(text, u"alpha-changed"_s);
    QCOMPARE(key, u"k!"_s);
    QCOMPARE(others, (QStringList{u"e1"_s, u"😀2"_s}));
    // utf16() promises a terminating NUL, which a text from shared storage has to provide as well.
    QCOMPARE(others[1].utf16()[others[1].size()], u'\0');
}

// Objects and arrays copied out of a document keep their members once it is gone, and change on
// their own.
void JSONValueTest::containersOutliveTheirDocument()
{
    JSONObject object;
    JSONArray array;
    JSONValue value;
    {
        const JSONValue document = JSONValue::parse(R"({"o":{"b":[1,"two"],"a":"x"},"l":[{"k":"v"},3]})");
        object = document[u"o"].object();
        array = document[u"l"].array();
        value = document[u"o"];
    }
    // Both changes go to the copied object only: value, taken from the same member, must still
    // have "a" and no "c" below.
    object.insert(u"c"_s, true);
    QVERIFY(object.remove(u"a"));
    QCOMPARE(JSONValue(object).toJson(), R"({"b":[1,"two"],"c":true})"_ba);
    QCOMPARE(JSONValue(array).toJson(), R"([{"k":"v"},3])"_ba);
    // The document had "b" before "a"; the output follows the sorted order of the keys.
    QCOMPARE(value.toJson(), R"({"a":"x","b":[1,"two"]})"_ba);
    QCOMPARE(value[u"b"].array()[1].string(), u"two"_s);
}

void JSONValueTest::readsAsTheSimpleReaderDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray longText(5000, 'x');
    // The object lies inside maxDepth - 1 arrays and so exactly at maxDepth, the last level
    // allowed.
    const QByteArray deepest
        = QByteArray(JSONValue::maxDepth - 1, '[') + "{}" + QByteArray(JSONValue::maxDepth - 1, ']');
    QTest::newRow("keys in changing orders") << QByteArray(
        R"([{"a":1,"b":2},{"a":1,"c":2},{"b":1,"a":2},{"a":1,"b":2},{"ab":1,"a":2},{"a":{"a":{"a":1}}}])");
    QTest::newRow("repeated keys") << QByteArray(R"([{"a":1,"a":2},{"b":1,"a":2,"b":3},{"a":1,"b":2,"a":3}])");
    // After "ka" comes first "kb", then "kc"; a reader that takes a key for the one seen there
    // before, without comparing it to the end, would mix them up.
    QTest::newRow("keys that differ only in the last byte") << QByteArray(R"([{"ka":1,"kb":2},{"ka":3,"kc":4}])");
    QTest::newRow("a key followed by three others in turn")
        << QByteArray(R"([{"k":1,"a":1},{"k":1,"z":1},{"k":1,"b":1},{"k":1,"a":1},{"k":1,"z":1},{"z":0,"k":1,"a":2}])");
    QTest::newRow("one key under different keys") << QByteArray(
        R"({"m":[{"id":1,"role":2},{"id":1,"reasoning":2,"role":3,"t":[{"f":{"id":4},"id":2,"type":3}]},{"id":1,"role":2}],"t":{"id":5,"role":6}})");
    // Each key follows the same key as one of the same length before it, which differs in one byte.
    QTest::newRow("keys of every short length") << QByteArray(
        R"([{"k":0,"":1},{"k":0,"a":1},{"k":0,"b":1},)"
        R"({"k":0,"ab":1},{"k":0,"ac":1},{"k":0,"abc":1},{"k":0,"abd":1},{"k":0,"abcd":1},{"k":0,"abce":1},)"
        R"({"k":0,"abcdefg":1},{"k":0,"abcdefh":1},{"k":0,"abcdefgh":1},{"k":0,"abcdefgi":1},)"
        R"({"k":0,"abcdefghijkl":1},{"k":0,"abcdeZghijkl":1},{"k":0,"abcdefghijklmnop":1},)"
        R"({"k":0,"abcdefghijklmnoq":1},{"k":0,"abcdefghijklmnopq":1},{"k":0,"abcdefghijklmnopr":1}])");
    QTest::newRow("one key text under parents at one level")
        << QByteArray(R"([{"x":{"p":1,"q":2},"y":{"q":3,"p":4}},{"y":{"p":5},"x":{"r":6,"p":7}}])");
    QByteArray records = "{";
    // 3001 is a prime that does not divide 7919, so the 3000 keys are all different yet far out of
    // order: 0, 1917, 833 and so on. One record in three has a different set of members from the
    // rest.
    for (int i = 0; i < 3000; ++i)
        records += (i ? ",\"k" : "\"k") + QByteArray::number(i * 7919 % 3001)
            + (i % 3 ? "\":{\"b\":1,\"a\":2}" : "\":{\"a\":3}");
    QTest::newRow("a map of many records by id") << records + "}";
    // Keys out of order, some repeated, and one member holding another such map, whose keys are
    // sorted while the outer map's are held.
    const auto largeMap = [](int members, const QByteArray &middle) {
        QByteArray map = "{";
        for (int i = 0; i < members; ++i) {
            // The nested map sits at members / 2, whose key is not among the repeated ones, so the
            // merging does not drop it.
            map += (i ? ",\"k" : "\"k") + QByteArray::number(i * 7919 % (members - 500)) + "\":";
            map += i == members / 2 ? middle
                : i % 2             ? QByteArray("{\"b\":[1,{\"d\":2,\"c\":3}],\"a\":2}")
                                    : "[\"x\"," + QByteArray::number(i) + "]";
        }
        return map + "}";
    };
    QTest::newRow("large maps, keys out of order and repeated") << largeMap(6000, largeMap(5000, "{}"));
    // Most of these keys agree in their first eight bytes and differ only after them. "abcdefg"
    // and the same key with a NUL after it would look alike if short keys were filled up with
    // zeros. "abcdefgha" occurs twice, and its last value, 9, must win.
    QTest::newRow("keys that sort past their first eight bytes")
        << QByteArray(R"({"abcdefghz":1,"abcdefgha":2,"abcdefgh":3,"abcdefg":4,"abcdefgh\ue000":5,)"
                      R"("abcdefgh\ud83d\ude00":6,"abcdefg\u0000":7,"abcdefgh\u00e9":8,"abcdefgha":9})");
    QTest::newRow("a text alone") << QByteArray(R"("\u00e9t\u00e9")");
    // The first two numbers are the ends of the signed range, the third the end of the unsigned
    // one; 5e-324 is the smallest double above 0.
    QTest::newRow("numbers at the edges of 64 bits")
        << QByteArray("[9223372036854775807,-9223372036854775808,18446744073709551615,0.1,-0.0,1e308,5e-324]");
    QTest::newRow("empty and byte-order-mark keys")
        << QByteArray("[{\"\":1,\"\xEF\xBB\xBFk\":2},{\"\xEF\xBB\xBFk\":3,\"\":4}]");
    // Short texts stand before and between two of 5000 characters, one of them outside ASCII, so
    // that texts of very different sizes meet in one document.
    QTest::newRow("texts beside a long one") << "[\"a\",\"" + longText + "\",\"\xC3\xA9\",\"" + longText + "\"]";
    QTest::newRow("nested to the limit") << deepest;
    // JSONValue refuses this depth, so the row passes only if simdjson's default depth limit
    // refuses it too.
    QTest::newRow("nested past the limit") << "[" + deepest + "]";
    // The byte C3 opens a two-byte character, but the closing quote follows it.
    QTest::newRow("invalid UTF-8 in a text") << QByteArray("[\"a\xC3\"]");
    QTest::newRow("invalid UTF-8 in a key") << QByteArray("{\"\xFF\":1}");
    // C0 AF spells "/" in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong encoding") << QByteArray("[\"\xC0\xAF\"]");
    // The three bytes spell U+D800, half of a surrogate pair, which has no place in UTF-8.
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xED\xA0\x80\"]");
    // The largest double is about 1.8e308; a number beyond it is refused and not read as infinity.
    QTest::newRow("number out of range") << QByteArray("[1e400]");
    QTest::newRow("empty containers") << QByteArray(R"({"a":[],"b":{},"c":[{}],"d":[[]]})");
    QTest::newRow("truncated") << QByteArray(R"({"a":[1,2)");
}

// Every text is either refused by both or read into equal trees.
void JSONValueTest::readsAsTheSimpleReaderDoes()
{
    QFETCH(QByteArray, text);
    // An empty result means that simdjson refused the text, and then the reader must throw.
    const std::optional<JSONValue> expected = simplyRead(text);
    if (!expected) {
        QVERIFY_THROWS_EXCEPTION(JsonError, JSONValue::parse(text));
        return;
    }
    QCOMPARE(JSONValue::parse(text), *expected);
}

void JSONValueTest::readsGeneratedDocumentsAsTheSimpleReaderDoes()
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const QByteArray text = DocumentGenerator(seed).document();
        const std::optional<JSONValue> expected = simplyRead(text);
        // The generator is meant to write valid JSON, so a refusal here points to the generator
        // and not to the reader under test.
        QVERIFY2(expected, text.left(200).constData());
        const JSONValue read = JSONValue::parse(text);
        // Compared with == and not QCOMPARE, so that the message can give the seed and the
        // beginning of the text.
        if (!(read == *expected))
            QFAIL(qPrintable(u"seed %1 reads differently: %2"_s.arg(seed).arg(QString::fromUtf8(text.left(300)))));
        // A reader that skips the sort must still give the order that lookups rely on.
        QCOMPARE(JSONValue::parse(read.toJson()), read);
    }
}

// A tree's nodes may be freed on another thread than the one that read it, parts of it after
// the rest, while that thread reads more.
void JSONValueTest::treesAreFreedOnAnyThread()
{
    QByteArray text = "[";
    for (quint32 seed = 1; seed <= 20; ++seed)
        text += (seed > 1 ? "," : "") + DocumentGenerator(seed).document();
    text += "]";
    for (int round = 0; round < 20; ++round) {
        std::optional<JSONValue> tree = JSONValue::parse(text);
        // The part keeps its own hold on the last element and has to stay whole while the rest of
        // the tree is freed elsewhere.
        const JSONValue part = tree->array().constLast();
        // The tree moves into the thread's function, so its nodes are freed there. The lambda is
        // mutable because reset() changes the captured tree.
        std::thread other([moved = std::move(tree)]() mutable { moved.reset(); });
        const JSONValue again = JSONValue::parse(text);
        // The join comes before the comparisons: a QCOMPARE that fails returns at once, and
        // destroying a std::thread that was not joined ends the program.
        other.join();
        QCOMPARE(again, *simplyRead(text));
        QCOMPARE(part, again.array().constLast());
    }
}

// A part kept from a document keeps the memory that the document's texts and nodes were made in;
// many small documents' parts are kept for long (a chat's tool call arguments).
void JSONValueTest::keptPartsOfSmallDocumentsHoldLittleMemory()
{
    const QByteArray text = R"({"path":"/tmp/a.txt","options":{"recursive":true},"lines":[1,2]})";
    (void)JSONValue::parse(text);
    if (!heapIsTheCLibrarys())
        QSKIP("the C library's heap is not the one in use here");
    constexpr int documents = 1000;
    std::vector<JSONValue> options;
    QStringList paths;
    // Space for the containers is reserved before the first measurement, so their growth is not
    // counted as memory held by the documents.
    options.reserve(documents);
    paths.reserve(documents);
    const qint64 before = heapBytesInUse();
    for (int i = 0; i < documents; ++i) {
        // Each document ends with its round of the loop; only the member object and one text
        // remain of it.
        const JSONValue document = JSONValue::parse(text);
        options.push_back(document[u"options"]);
        paths.append(*document[u"path"].string());
    }
    // Allows 2048 bytes for each document, about 2 MB for the thousand, with all the kept parts
    // still alive.
    QCOMPARE_LT(heapBytesInUse() - before, qint64(documents) * 2048);
    QCOMPARE(paths.constLast(), u"/tmp/a.txt"_s);
    QVERIFY(options.back()[u"recursive"].boolValue());
}

void JSONValueTest::readsMuchLargerThanUsualGiveTheirMemoryBack_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("closing");
    // Each unit ends in a comma, which JSON does not allow before the closing bracket, so the
    // closing text supplies one last, empty object.
    QTest::newRow("a history page") << QByteArray("[")
                                    << QByteArray(R"({"id":"m1","role":"assistant","content":"A paragraph of a )"
                                                  R"(reply, as a chat holds it.","timestamp":1765000000.25},)")
                                    << QByteArray("{}]");
    QTest::newRow("one long text") << QByteArray("[\"") << QByteArray("words of a long reply ") << QByteArray("\"]");
}

// The thread that read a text much larger than usual keeps what serves its next read of a usual
// size, and no more, once the large text's tree is gone.
void JSONValueTest::readsMuchLargerThanUsualGiveTheirMemoryBack()
{
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, closing);
    if (!heapIsTheCLibrarys())
        QSKIP("the C library's heap is not the one in use here");
    // The unit is repeated as often as it fits into the given size: the 22 bytes of "words of a
    // long reply " go 95325 times into 2 megabytes.
    const auto text
        = [&](qsizetype megabytes) { return opening + unit.repeated(megabytes * 1024 * 1024 / unit.size()) + closing; };
    // Both texts are made before the thread starts, so their own memory is not part of the growth
    // it measures.
    const QByteArray usual = text(2);
    const QByteArray large = text(50);
    // A thread of its own, which has read nothing before.
    long grown = 0;
    // The first read brings the thread to its usual state and the size is taken after it, so the
    // difference covers only what the large read leaves behind. The small read at the end is the
    // next one after it, in which the reader may still let go of memory.
    std::thread reader([&] {
        (void)JSONValue::parse(usual);
        const long before = residentKilobytes();
        (void)JSONValue::parse(large);
        (void)JSONValue::parse(R"({"a":1})");
        // Measured inside the thread, since storage that belongs to the thread would be gone after
        // its end and the growth hidden.
        grown = residentKilobytes() - before;
    });
    // grown is written by the thread and may be read only after the join.
    reader.join();
    // The limit is 16 megabytes, in kilobytes, well below the 50 megabytes of the text itself.
    QCOMPARE_LT(grown, 16 * 1024);
}

QTEST_GUILESS_MAIN(JSONValueTest)
#include "tst_jsonvalue.moc"
