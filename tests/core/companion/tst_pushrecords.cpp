/*
 * Checks the records that push notifications are addressed, shown and subscribed with: when they
 * count as valid, what text a destination yields, how they compare and how they pass through JSON.
 * The validity tables vary one destination or a pair of texts row by row, so a failing row points
 * at a single rule. Reading and validity are separate steps: fromJson judges keys and types and
 * throws JsonError, while isValid judges the contents afterwards. A record that reads without an
 * error may therefore still be invalid.
 */
#include "companion/PushDestination.h"
#include "companion/PushNotificationPreview.h"
#include "companion/PushSubscription.h"

#include "errors/JsonError.h"

#include <QSet>
#include <QTest>

#include <functional>

using DestinationChange = std::function<void(PushDestination &)>;
// Lets a table column store a DestinationChange and QFETCH take it out again. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(DestinationChange)

namespace {

// Sixteen digits four times over, 64 in all. Position 10 holds an 'a' and position 0 a '0', which
// the event id rows rely on.
const QString eventID = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Returns a new record on each call, so a test can change its copy freely. The values go in by
// position: protocol, server, device, profile, session, event and kind.
PushDestination validDestination()
{
    return {1, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
        QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")), QStringLiteral("research-bot"),
        QStringLiteral("session-1"), eventID, QStringLiteral("reply_ready")};
}

// The count is of repeats, not bytes: "€" is one character but three bytes in UTF-8, so 60 repeats
// make 180 bytes.
QString repeated(QStringView piece, int count)
{
    return piece.toString().repeated(count);
}

} // namespace

// Qt Test runs the private slots in their order of declaration. A slot ending in _data fills the
// table for the slot it is named after, which then runs once for each row.
class PushRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void destinationValidity_data();
    void destinationValidity();
    void previewValidity_data();
    void previewValidity();
    void notificationBody_data();
    void notificationBody();
    void subscriptionsCollapseInASet();
    void recordsRoundTripThroughJson();
    void readingIsStrictAboutKeysAndTypes_data();
    void readingIsStrictAboutKeysAndTypes();
};

void PushRecordsTest::destinationValidity_data()
{
    QTest::addColumn<DestinationChange>("change");
    QTest::addColumn<bool>("valid");
    // The parameter type turns a lambda into a DestinationChange before it is streamed. Streamed
    // directly, the lambda would keep its own type and not match the column.
    auto row
        = [](const char *name, const DestinationChange &change, bool valid) { QTest::newRow(name) << change << valid; };
    // Shows that the unchanged record is valid; without this row the refusals below could have a
    // cause other than their one change.
    row(
        "as sent", [](PushDestination &) {}, true);
    row(
        "kind session_failed", [](PushDestination &d) { d.kind = QStringLiteral("session_failed"); }, true);
    row(
        "kind test", [](PushDestination &d) { d.kind = QStringLiteral("test"); }, true);
    row(
        "protocol 2", [](PushDestination &d) { d.protocol = 2; }, false);
    row(
        "empty kind", [](PushDestination &d) { d.kind.clear(); }, false);
    row(
        "capital kind", [](PushDestination &d) { d.kind = QStringLiteral("Reply_ready"); }, false);
    row(
        "hyphenated kind", [](PushDestination &d) { d.kind = QStringLiteral("reply-ready"); }, false);
    // The limit of 180 is inclusive, as the next row with one byte more is refused.
    row(
        "profile of 180 bytes", [](PushDestination &d) { d.profileID = QString(180, u'p'); }, true);
    row(
        "profile of 181 bytes", [](PushDestination &d) { d.profileID = QString(181, u'p'); }, false);
    // The limit counts UTF-8 bytes, not characters: 60 × 3 = 180 still fits, while 61 × 3 = 183 is
    // refused although it is only 61 characters long.
    row(
        "profile of sixty three-byte characters", [](PushDestination &d) { d.profileID = repeated(u"€", 60); }, true);
    row(
        "profile of 61 three-byte characters", [](PushDestination &d) { d.profileID = repeated(u"€", 61); }, false);
    row(
        "empty profile", [](PushDestination &d) { d.profileID.clear(); }, false);
    row(
        "profile with line feed", [](PushDestination &d) { d.profileID = QStringLiteral("bot\nname"); }, false);
    row(
        "empty session", [](PushDestination &d) { d.sessionID.clear(); }, false);
    row(
        "session of 181 bytes", [](PushDestination &d) { d.sessionID = QString(181, u's'); }, false);
    row(
        "session with tab", [](PushDestination &d) { d.sessionID = QStringLiteral("s\t1"); }, false);
    // The character has no width, so the id would look like "s1" on screen. It is refused just as
    // the tab is.
    row(
        "session with zero-width space", [](PushDestination &d) { d.sessionID = QStringLiteral("s\u200B1"); }, false);
    // Replaces the 'a' at position 10, so the letter's case is all that differs from the valid id.
    row(
        "event id with upper-case A", [](PushDestination &d) { d.eventID[10] = u'A'; }, false);
    row(
        "event id of 63 digits", [](PushDestination &d) { d.eventID.chop(1); }, false);
    row(
        "event id of 65 digits", [](PushDestination &d) { d.eventID.append(u'0'); }, false);
    // A full-width digit counts as a hex digit, and the length is counted in characters: the id
    // still has 64 of them, though this one takes three bytes in UTF-8.
    row(
        "event id with full-width one", [](PushDestination &d) { d.eventID[0] = QChar(0xFF11); }, true);
    row(
        "event id with full-width a", [](PushDestination &d) { d.eventID[0] = QChar(0xFF41); }, true);
    // The rule on case holds for full-width letters too: U+FF41 passes in the row above, its
    // capital U+FF21 does not.
    row(
        "event id with full-width A", [](PushDestination &d) { d.eventID[0] = QChar(0xFF21); }, false);
    row(
        "event id with g", [](PushDestination &d) { d.eventID[0] = u'g'; }, false);
}

void PushRecordsTest::destinationValidity()
{
    QFETCH(DestinationChange, change);
    QFETCH(bool, valid);
    PushDestination destination = validDestination();
    change(destination);
    QCOMPARE(destination.isValid(), valid);
}

void PushRecordsTest::previewValidity_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("valid");
    // QTestData stores a plain literal as a QString, so it fits the QString columns without a
    // conversion here.
    QTest::newRow("plain") << "Research bot"
                           << "The report is ready." << true;
    QTest::newRow("title of 96 bytes") << QString(96, u't') << "Body" << true;
    QTest::newRow("title of 97 bytes") << QString(97, u't') << "Body" << false;
    // Titles are measured in UTF-8 bytes as well: 32 × 3 = 96 is the most that fits, and 33 × 3 =
    // 99 is too long.
    QTest::newRow("title of 32 three-byte characters") << repeated(u"€", 32) << "Body" << true;
    QTest::newRow("title of 33 three-byte characters") << repeated(u"€", 33) << "Body" << false;
    QTest::newRow("body of 512 bytes") << "Title" << QString(512, u'b') << true;
    QTest::newRow("body of 513 bytes") << "Title" << QString(513, u'b') << false;
    QTest::newRow("title of spaces") << "   "
                                     << "Body" << false;
    QTest::newRow("title of newlines") << "\n\r\n"
                                       << "Body" << false;
    // White space beyond ASCII is still blank, so a title made of nothing else is refused like one
    // of plain spaces.
    QTest::newRow("title of no-break and ideographic spaces") << "\u00A0\u3000"
                                                              << "Body" << false;
    QTest::newRow("empty title") << ""
                                 << "Body" << false;
    QTest::newRow("body of spaces and a next line") << "Title"
                                                    << " \u0085 " << false;
    // White space around real text is no reason to refuse it; a text fails only when nothing else
    // is left.
    QTest::newRow("padded texts are kept") << "  Title  "
                                           << "\nBody\n"
                                           << true;
    QTest::newRow("body with line breaks") << "Title"
                                           << "Line one\nLine two\r\nLine three" << true;
    QTest::newRow("body with tab") << "Title"
                                   << "a\tb" << false;
    // The length of 3 is given because the text has a NUL in the middle, where a conversion that
    // looks for the end of the string would stop.
    QTest::newRow("body with NUL") << "Title" << QString::fromUtf16(u"a\0b", 3) << false;
    QTest::newRow("title with soft hyphen") << "Ti\u00ADtle"
                                            << "Body" << false;
    QTest::newRow("title with line break") << "Title\nmore"
                                           << "Body" << true;
}

void PushRecordsTest::previewValidity()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, valid);
    const PushNotificationPreview preview{title, body};
    QCOMPARE(preview.isValid(), valid);
}

void PushRecordsTest::notificationBody_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::newRow("reply_ready") << "reply_ready"
                                 << "Your agent has a new reply.";
    QTest::newRow("session_failed") << "session_failed"
                                    << "Your agent needs your attention.";
    QTest::newRow("test") << "test"
                          << "Vellastrom notifications are connected.";
    // A kind without a text of its own gets the same text as "test" rather than an empty one.
    QTest::newRow("unknown") << "something_else"
                             << "Vellastrom notifications are connected.";
}

void PushRecordsTest::notificationBody()
{
    QFETCH(QString, kind);
    QFETCH(QString, body);
    PushDestination destination = validDestination();
    destination.kind = kind;
    QCOMPARE(destination.notificationBody(), body);
}

void PushRecordsTest::subscriptionsCollapseInASet()
{
    const PushSubscription a{QStringLiteral("bot"), QStringLiteral("s1")};
    const PushSubscription b{QStringLiteral("bot"), QStringLiteral("s1")};
    const PushSubscription c{QStringLiteral("bot"), QStringLiteral("s2")};
    // Same two strings in the other fields, so equality that ignored which is the profile and
    // which the session would be noticed by the set.
    const PushSubscription swapped{QStringLiteral("s1"), QStringLiteral("bot")};
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    // Four go in and three stay: b is equal to a and has the same hash, while c and swapped are
    // records of their own.
    QCOMPARE(QSet<PushSubscription>({a, b, c, swapped}).size(), 3);
}

void PushRecordsTest::recordsRoundTripThroughJson()
{
    const PushSubscription subscription{QStringLiteral("bot"), QStringLiteral("s1")};
    // The first toJson builds a JSONValue, the second writes it as bytes. Comparing bytes pins the
    // key names and the compact form.
    QCOMPARE(subscription.toJson().toJson(), QByteArray(R"({"profile_id":"bot","session_id":"s1"})"));
    QCOMPARE(PushSubscription::fromJson(subscription.toJson()), subscription);

    const PushDestination destination = validDestination();
    const JSONValue json = destination.toJson();
    QCOMPARE(json.object().size(), 7);
    // UUIDs are written in upper case and without braces.
    QCOMPARE(json[u"server_id"].string(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    QCOMPARE(PushDestination::fromJson(json), destination);

    const PushNotificationPreview preview{QStringLiteral("Title"), QStringLiteral("Body")};
    QCOMPARE(PushNotificationPreview::fromJson(preview.toJson()), preview);

    // UUIDs read in either case, and the texts are not checked while reading.
    const auto lowerCase = PushDestination::fromJson(JSONValue::parse(
        R"({"protocol":7,"server_id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","device_id":"11111111-2222-3333-4444-555555555555",)"
        R"("profile_id":"","session_id":"","event_id":"x","kind":"","extra":true})"));
    QCOMPARE(lowerCase.serverID, destination.serverID);
    QCOMPARE(lowerCase.protocol, 7);
    // Protocol 7, the empty texts and the short event id are all accepted while reading and left
    // to isValid. The unknown key "extra" does not stop the reading either.
    QVERIFY(!lowerCase.isValid());
}

void PushRecordsTest::readingIsStrictAboutKeysAndTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    // Has no opening brace, because the test function puts one in front of the row's text.
    const QByteArray ids
        = R"("server_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","device_id":"11111111-2222-3333-4444-555555555555",)";
    QTest::newRow("missing kind") << ids + R"("protocol":1,"profile_id":"b","session_id":"s","event_id":"e"})";
    QTest::newRow("fractional protocol") << ids
            + R"("protocol":1.5,"profile_id":"b","session_id":"s","event_id":"e","kind":"test"})";
    QTest::newRow("protocol as text") << ids
            + R"("protocol":"1","profile_id":"b","session_id":"s","event_id":"e","kind":"test"})";
    QTest::newRow("server id not a UUID")
        << QByteArray(R"({"server_id":"server","device_id":"11111111-2222-3333-4444-555555555555",)")
            + R"("protocol":1,"profile_id":"b","session_id":"s","event_id":"e","kind":"test"})";
    // Null does not stand for an empty text: an empty profile_id can be read, a null one throws.
    QTest::newRow("null profile") << ids
            + R"("protocol":1,"profile_id":null,"session_id":"s","event_id":"e","kind":"test"})";
    QTest::newRow("not an object") << QByteArray("[]");
}

void PushRecordsTest::readingIsStrictAboutKeysAndTypes()
{
    QFETCH(QByteArray, json);
    // The array row is parsed as it stands; text that does not start with '[' gets its opening
    // brace here.
    const QByteArray text = json.startsWith('[') ? json : '{' + json;
    QVERIFY_THROWS_EXCEPTION(JsonError, PushDestination::fromJson(JSONValue::parse(text)));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(PushRecordsTest)
#include "tst_pushrecords.moc"
