/*
 * Checks how a capabilities document and an update receipt are decoded and judged, mostly by
 * changing one member of a good document at a time. Table rows name a slash-separated path and a
 * JSON text, editValue turns the text into a replacement or a removal, and withMember applies it
 * to a fresh currentDocument. The result then passes through fromJson, which may throw JsonError,
 * before isAcceptable, isCurrent or isSupported gives a verdict. These stages are kept apart on
 * purpose: a document can decode and still be rejected, or be accepted without being current.
 * Receipts follow the same pattern, with decoding first and validate afterwards.
 */
#include "JsonEdit.h"
#include "companion/CompanionCapabilities.h"
#include "companion/CompanionUpdateReceipt.h"

#include "errors/JsonError.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Written in capitals here, while other tests use the same id in small letters, so that a match
// shows the id is compared as a UUID and not as text.
const QString serverID = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;

// The document of a current plugin: every optional member present and supported.
JSONValue currentDocument()
{
    // The base for the edits below, so a change here shifts many expectations at once. The relay
    // address comes from ManagedRelayCapability itself, because isCurrent depends on it. The
    // unknown_feature member stays in through most tests and shows that members the decoder does
    // not know are ignored.
    return JSONObject{{u"protocol"_s, 1}, {u"version"_s, u"1.4.0"_s}, {u"server_id"_s, serverID},
        {u"account_id"_s, u"acct-1"_s}, {u"avatar_sync"_s, true}, {u"avatar_revision"_s, 7},
        {u"push_relay_configured"_s, true}, {u"push_encryption"_s, u"hpke-x25519-sha256-aes128gcm-ed25519-v2"_s},
        {u"push_signing_key"_s, u"AAECAw=="_s},
        {u"push_relay"_s, JSONObject{{u"protocol"_s, 2}, {u"url"_s, ManagedRelayCapability::serviceURL().toString()}}},
        {u"channel"_s,
            JSONObject{{u"platform"_s, u"vellastrom"_s}, {u"default_target"_s, u"bot"_s},
                {u"delivery"_s, u"bot_chat"_s}, {u"new_chat_target"_s, u"new"_s}}},
        {u"updater"_s,
            JSONObject{{u"protocol"_s, 1}, {u"python_dependencies"_s, JSONArray{u"cryptography>=50,<51"_s}}}},
        {u"lifecycle"_s, JSONObject{{u"protocol"_s, 1}}}, {u"push_preview"_s, 1},
        {u"mac_activity"_s, JSONObject{{u"protocol"_s, 1}, {u"lease_seconds"_s, 45}}},
        {u"unknown_feature"_s, JSONObject{{u"anything"_s, true}}}};
}

// The edit as a JSON text, or none to remove the member.
std::optional<JSONValue> editValue(const QByteArray &text)
{
    // Null and empty differ here: a default-constructed QByteArray is null and means removal,
    // while QByteArray("null") holds four characters and parses to a JSON null.
    if (text.isNull())
        return std::nullopt;
    // The text must be complete JSON, so a string value in a table carries its own quotes, as in
    // R"("1.4.1")".
    return JSONValue::parse(text);
}

// "accepted", "rejected" (decodes, fails the acceptance rule) or "fails" (does not decode).
QString acceptanceOf(const JSONValue &document)
{
    // Only JsonError counts as a decoding failure. Another type of exception leaves this function
    // and fails the test instead of passing for an outcome.
    try {
        return CompanionCapabilities::fromJson(document).isAcceptable() ? u"accepted"_s : u"rejected"_s;
    } catch (const JsonError &) {
        return u"fails"_s;
    }
}

// Record needs a static fromJson and an isSupported method. A JsonError is not caught, so the
// texts given here must decode even where the expected answer is false.
template <typename Record> bool supported(const QByteArray &text)
{
    return Record::fromJson(JSONValue::parse(text)).isSupported();
}

} // namespace

// The companion's capabilities document and the plugin update receipt.
class CompanionRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by name: the function ending in _data runs first, then
    // the test runs once for each row. Renaming one without the other breaks the pair.
    void capabilitiesDecodingAndAcceptance_data();
    void capabilitiesDecodingAndAcceptance();
    void absentAndNullOptionalsLeaveMembersAbsent();
    void capabilitiesReadEveryMember();
    void capabilitiesEqualityAndRoundTrip();
    void supportRules_data();
    void supportRules();
    void currentPlugin_data();
    void currentPlugin();
    void updateReceiptValidation_data();
    void updateReceiptValidation();
};

void CompanionRecordsTest::capabilitiesDecodingAndAcceptance_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("outcome");
    // Left null on purpose, since editValue reads a null array as "remove this member".
    const QByteArray removed;
    // Puts back the value already there, so this row tests the unchanged document.
    QTest::newRow("current plugin") << "version" << QByteArray(R"("1.4.0")") << "accepted";
    // A different protocol number still decodes, so it ends as "rejected" and not as "fails".
    QTest::newRow("protocol 2") << "protocol" << QByteArray("2") << "rejected";
    // Numbers are judged by value and not by spelling: 1.0 is the integer 1, whereas 1.5 in the
    // next row has no integer value and fails instead of being cut to 1.
    QTest::newRow("protocol 1.0") << "protocol" << QByteArray("1.0") << "accepted";
    QTest::newRow("protocol 1.5") << "protocol" << QByteArray("1.5") << "fails";
    QTest::newRow("protocol as text") << "protocol" << QByteArray(R"("1")") << "fails";
    // Zero is the lowest revision accepted. The next row, -1, is a proper integer and so decodes,
    // but fails the acceptance rule.
    QTest::newRow("avatar revision 0") << "avatar_revision" << QByteArray("0") << "accepted";
    QTest::newRow("avatar revision -1") << "avatar_revision" << QByteArray("-1") << "rejected";
    // An empty text is still a text, so it decodes and is rejected later. A null in the same
    // required member, tested further down, already fails to decode.
    QTest::newRow("empty account") << "account_id" << QByteArray(R"("")") << "rejected";
    QTest::newRow("avatar sync off") << "avatar_sync" << QByteArray("false") << "rejected";
    QTest::newRow("avatar sync as number") << "avatar_sync" << QByteArray("1") << "fails";
    // Required members cannot be left out; the two rows after this one hold the server id and the
    // relay flag to the same rule.
    QTest::newRow("no version") << "version" << removed << "fails";
    QTest::newRow("no server id") << "server_id" << removed << "fails";
    QTest::newRow("no relay flag") << "push_relay_configured" << removed << "fails";
    QTest::newRow("null account") << "account_id" << QByteArray("null") << "fails";
    QTest::newRow("server id not a UUID") << "server_id" << QByteArray(R"("server-1")") << "fails";
    // QUuid::fromString takes the form with braces, so the decoder has to be stricter than that
    // call for this row to fail.
    QTest::newRow("server id with braces")
        << "server_id" << QByteArray(R"("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")") << "fails";
    QTest::newRow("lower-case server id")
        << "server_id" << QByteArray(R"("6f9619ff-8b86-d011-b42d-00c04fc964ff")") << "accepted";
    // Five characters are not a whole number of base64 groups of four. The next row has the right
    // length, so there only the characters - and _ can make it fail.
    QTest::newRow("signing key not base64") << "push_signing_key" << QByteArray(R"("AAECA")") << "fails";
    QTest::newRow("signing key with URL alphabet") << "push_signing_key" << QByteArray(R"("AA-_")") << "fails";
    QTest::newRow("signing key as number") << "push_signing_key" << QByteArray("5") << "fails";
    // For an optional member null means the same as absent. A value of the wrong type, as in the
    // next row, is still an error and is not treated as absent.
    QTest::newRow("null push preview") << "push_preview" << QByteArray("null") << "accepted";
    QTest::newRow("push preview as text") << "push_preview" << QByteArray(R"("1")") << "fails";
    // An optional record may be missing as a whole, but once present it must have its required
    // members: without lease_seconds the entire document fails to decode.
    QTest::newRow("desktop activity without lease") << "mac_activity/lease_seconds" << removed << "fails";
    QTest::newRow("desktop activity as array") << "mac_activity" << QByteArray("[]") << "fails";
    QTest::newRow("null desktop activity") << "mac_activity" << QByteArray("null") << "accepted";
    QTest::newRow("channel without delivery") << "channel/delivery" << removed << "fails";
    // Unlike delivery in the row before, new_chat_target is optional inside the channel record.
    QTest::newRow("channel with null new chat target") << "channel/new_chat_target" << QByteArray("null") << "accepted";
    QTest::newRow("dependency not text") << "updater/python_dependencies" << QByteArray("[1]") << "fails";
    QTest::newRow("relay without url") << "push_relay/url" << removed << "fails";
    QTest::newRow("lifecycle protocol as text") << "lifecycle/protocol" << QByteArray(R"("1")") << "fails";
    QTest::newRow("encryption as number") << "push_encryption" << QByteArray("2") << "fails";
}

void CompanionRecordsTest::capabilitiesDecodingAndAcceptance()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QString, outcome);
    // Each row starts from a new document, so edits do not build up from one row to the next.
    QCOMPARE(acceptanceOf(withMember(currentDocument(), path, editValue(value))), outcome);
}

void CompanionRecordsTest::absentAndNullOptionalsLeaveMembersAbsent()
{
    // These are the members a document may lack and still be acceptable. A new optional member
    // belongs in this list and in the checks below.
    const QStringList optionals{u"channel"_s, u"updater"_s, u"lifecycle"_s, u"push_preview"_s, u"mac_activity"_s,
        u"push_relay"_s, u"push_encryption"_s, u"push_signing_key"_s};
    // The first pass removes the members and the second sets them to null; both must give the same
    // decoded state.
    for (const bool asNull : {false, true}) {
        JSONValue document = currentDocument();
        // The explicit optional type matters: it holds a JSON null to write, whereas std::nullopt
        // tells withMember to take the key out.
        for (const QString &key : optionals)
            document = withMember(document, key, asNull ? std::optional<JSONValue>(JSONValue()) : std::nullopt);
        const auto capabilities = CompanionCapabilities::fromJson(document);
        // Acceptance does not depend on the optional members, but being current does.
        QVERIFY(capabilities.isAcceptable());
        QVERIFY(!capabilities.isCurrent());
        QVERIFY(!capabilities.channel && !capabilities.updater && !capabilities.lifecycle);
        QVERIFY(!capabilities.pushPreview && !capabilities.desktopActivity && !capabilities.pushRelay);
        QVERIFY(!capabilities.pushEncryption && !capabilities.pushSigningKey);
        // Writing leaves absent members out, so the text with nulls could not come back equal and
        // only the first pass is compared. The unknown member is taken from the expected value
        // because decoding drops it.
        if (!asNull)
            QCOMPARE(capabilities.toJson(), withMember(document, u"unknown_feature"_s, std::nullopt));
    }
}

void CompanionRecordsTest::capabilitiesReadEveryMember()
{
    const auto capabilities = CompanionCapabilities::fromJson(currentDocument());
    QCOMPARE(capabilities.protocol, 1);
    QCOMPARE(capabilities.version, u"1.4.0"_s);
    QCOMPARE(capabilities.serverID, QUuid::fromString(serverID));
    QCOMPARE(capabilities.accountID, u"acct-1"_s);
    QVERIFY(capabilities.avatarSync && capabilities.pushRelayConfigured);
    QCOMPARE(capabilities.avatarRevision, 7);
    // The length is given because the first byte is zero; without it the C string would end at
    // once and the array would be empty. AAECAw== decodes to the bytes 0, 1, 2 and 3.
    QCOMPARE(capabilities.pushSigningKey, QByteArray("\x00\x01\x02\x03", 4));
    // The optional records are dereferenced without a check, which holds because currentDocument
    // contains all of them.
    QCOMPARE(capabilities.pushRelay->protocol, 2);
    QCOMPARE(capabilities.channel->defaultTarget, u"bot"_s);
    QCOMPARE(capabilities.channel->newChatTarget, u"new"_s);
    QCOMPARE(capabilities.updater->pythonDependencies, QStringList{u"cryptography>=50,<51"_s});
    QCOMPARE(capabilities.lifecycle->protocol, 1);
    QCOMPARE(capabilities.pushPreview, 1);
    QCOMPARE(capabilities.desktopActivity->leaseSeconds, 45);
    QVERIFY(capabilities.isCurrent());
}

void CompanionRecordsTest::capabilitiesEqualityAndRoundTrip()
{
    const auto capabilities = CompanionCapabilities::fromJson(currentDocument());
    // Equality covers the decoded members only, since the written record no longer has
    // unknown_feature and still has to match.
    QCOMPARE(CompanionCapabilities::fromJson(capabilities.toJson()), capabilities);
    // Key order carries no meaning.
    const QByteArray reordered = R"({"mac_activity":{"lease_seconds":45,"protocol":1},"push_preview":1,
        "lifecycle":{"protocol":1},"updater":{"python_dependencies":["cryptography>=50,<51"],"protocol":1},
        "channel":{"new_chat_target":"new","delivery":"bot_chat","default_target":"bot","platform":"vellastrom"},
        "push_relay":{"url":"URL","protocol":2},"push_signing_key":"AAECAw==",
        "push_encryption":"hpke-x25519-sha256-aes128gcm-ed25519-v2","push_relay_configured":true,
        "avatar_revision":7,"avatar_sync":true,"account_id":"acct-1",
        "server_id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","version":"1.4.0","protocol":1})";
    // URL in capitals is a placeholder that occurs once; the key "url" is untouched because
    // replace is case-sensitive. Besides the key order, this text has the server id in small
    // letters and no unknown member, and it must still decode to an equal record.
    const QByteArray withURL = QByteArray(reordered).replace("URL", ManagedRelayCapability::serviceURL().toEncoded());
    QCOMPARE(CompanionCapabilities::fromJson(JSONValue::parse(withURL)), capabilities);
    const auto otherVersion
        = CompanionCapabilities::fromJson(withMember(currentDocument(), u"version"_s, JSONValue(u"1.4.1"_s)));
    QVERIFY(otherVersion != capabilities);
    // Reaches into a nested list: the first dependency is the same, so equality has to compare the
    // entire list and not just its start.
    const auto otherDependencies = CompanionCapabilities::fromJson(withMember(
        currentDocument(), u"updater/python_dependencies"_s, JSONArray{u"cryptography>=50,<51"_s, u"six"_s}));
    QVERIFY(otherDependencies != capabilities);
}

void CompanionRecordsTest::supportRules_data()
{
    // The record column picks the type that supportRules decodes, so its texts must match the
    // branches there.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isSupported");
    // The lease has to be exactly 45 seconds. The rows with 44 and 46 show that it is neither a
    // minimum nor a maximum.
    QTest::newRow("activity 1, 45") << "activity" << QByteArray(R"({"protocol":1,"lease_seconds":45})") << true;
    QTest::newRow("activity 1, 44") << "activity" << QByteArray(R"({"protocol":1,"lease_seconds":44})") << false;
    QTest::newRow("activity 1, 46") << "activity" << QByteArray(R"({"protocol":1,"lease_seconds":46})") << false;
    QTest::newRow("activity 2, 45") << "activity" << QByteArray(R"({"protocol":2,"lease_seconds":45})") << false;
    // The list must consist of this one entry, spelled this way: an extra, missing or different
    // requirement makes the updater unsupported.
    QTest::newRow("updater, the one dependency")
        << "updater" << QByteArray(R"({"protocol":1,"python_dependencies":["cryptography>=50,<51"]})") << true;
    QTest::newRow("updater, a second dependency")
        << "updater" << QByteArray(R"({"protocol":1,"python_dependencies":["cryptography>=50,<51","six"]})") << false;
    QTest::newRow("updater, no dependencies")
        << "updater" << QByteArray(R"({"protocol":1,"python_dependencies":[]})") << false;
    QTest::newRow("updater, another pin")
        << "updater" << QByteArray(R"({"protocol":1,"python_dependencies":["cryptography>=51"]})") << false;
    QTest::newRow("updater protocol 2") << "updater"
                                        << QByteArray(
                                               R"({"protocol":2,"python_dependencies":["cryptography>=50,<51"]})")
                                        << false;
    // Support of a channel does not look at the new chat target, whether missing or set to any
    // text. The stricter demand for "new" belongs to isCurrent and is tested in
    // currentPlugin_data.
    QTest::newRow("channel, no new chat target")
        << "channel" << QByteArray(R"({"platform":"vellastrom","default_target":"bot","delivery":"bot_chat"})") << true;
    QTest::newRow("channel, any new chat target")
        << "channel"
        << QByteArray(R"({"platform":"vellastrom","default_target":"bot","delivery":"bot_chat","new_chat_target":"x"})")
        << true;
    // The platform is compared with case, so one capital letter is enough to make the channel
    // unsupported.
    QTest::newRow("channel, platform in capitals")
        << "channel" << QByteArray(R"({"platform":"Vellastrom","default_target":"bot","delivery":"bot_chat"})")
        << false;
    QTest::newRow("channel, other target")
        << "channel" << QByteArray(R"({"platform":"vellastrom","default_target":"chat","delivery":"bot_chat"})")
        << false;
    QTest::newRow("channel, other delivery")
        << "channel" << QByteArray(R"({"platform":"vellastrom","default_target":"bot","delivery":"dm"})") << false;
    QTest::newRow("lifecycle 1") << "lifecycle" << QByteArray(R"({"protocol":1})") << true;
    QTest::newRow("lifecycle 2") << "lifecycle" << QByteArray(R"({"protocol":2})") << false;
}

void CompanionRecordsTest::supportRules()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, isSupported);
    // A name that matches none of the first three is decoded as lifecycle, so a further record
    // type needs its own branch before the last else.
    if (record == u"activity")
        QCOMPARE(supported<CompanionDesktopActivityCapability>(json), isSupported);
    else if (record == u"updater")
        QCOMPARE(supported<CompanionUpdaterCapability>(json), isSupported);
    else if (record == u"channel")
        QCOMPARE(supported<CompanionChannelCapability>(json), isSupported);
    else
        QCOMPARE(supported<CompanionLifecycleCapability>(json), isSupported);
}

void CompanionRecordsTest::currentPlugin_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("isCurrent");
    const QByteArray removed;
    // The version text plays no part in being current; "9" does as well as "1.4.0".
    QTest::newRow("as announced") << "version" << QByteArray(R"("9")") << true;
    QTest::newRow("no channel") << "channel" << removed << false;
    QTest::newRow("channel not supported") << "channel/delivery" << QByteArray(R"("dm")") << false;
    // The channel stays supported in this row and the next, yet the plugin is not current, because
    // isCurrent also wants the target to be exactly "new".
    QTest::newRow("no new chat target") << "channel/new_chat_target" << removed << false;
    QTest::newRow("other new chat target") << "channel/new_chat_target" << QByteArray(R"("bot")") << false;
    QTest::newRow("push preview 2") << "push_preview" << QByteArray("2") << false;
    QTest::newRow("no push preview") << "push_preview" << removed << false;
    // A single unsupported record is enough: 44 seconds decodes and leaves the document valid, but
    // the activity record no longer counts as supported.
    QTest::newRow("lease of 44 seconds") << "mac_activity/lease_seconds" << QByteArray("44") << false;
    QTest::newRow("no desktop activity") << "mac_activity" << removed << false;
    QTest::newRow("lifecycle protocol 2") << "lifecycle/protocol" << QByteArray("2") << false;
    QTest::newRow("no lifecycle") << "lifecycle" << removed << false;
    QTest::newRow("updater not supported") << "updater/protocol" << QByteArray("2") << false;
    QTest::newRow("no updater") << "updater" << removed << false;
    QTest::newRow("other push scheme") << "push_encryption" << QByteArray(R"("hpke-v1")") << false;
    QTest::newRow("no push scheme") << "push_encryption" << removed << false;
    QTest::newRow("relay protocol 1") << "push_relay/protocol" << QByteArray("1") << false;
    // Builds a quoted JSON string from the service address with a slash added before the closing
    // quote. The relay address is compared exactly, so this small difference is enough to fail.
    QTest::newRow("relay with a trailing slash")
        << "push_relay/url" << (ManagedRelayCapability::serviceURL().toEncoded().prepend('"') + "/\"") << false;
    QTest::newRow("no relay") << "push_relay" << removed << false;
    // The flag only has to decode; false does not stop the plugin from being current, unlike a
    // missing relay record.
    QTest::newRow("relay not configured still current") << "push_relay_configured" << QByteArray("false") << true;
}

void CompanionRecordsTest::currentPlugin()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(bool, isCurrent);
    const auto document = withMember(currentDocument(), path, editValue(value));
    // A JsonError is not caught here, so the rows may hold only edits that still decode.
    QCOMPARE(CompanionCapabilities::fromJson(document).isCurrent(), isCurrent);
}

void CompanionRecordsTest::updateReceiptValidation_data()
{
    QTest::addColumn<QByteArray>("receipt");
    QTest::addColumn<bool>("valid");
    // Every argument is written as text, even a malformed state, so that it is the code under test
    // that turns it down and not this helper.
    const auto row = [](const char *name, const char *requestID, const char *profile, const char *revision,
                         const char *state, bool valid) {
        const JSONValue receipt = JSONObject{{u"request_id"_s, QString::fromLatin1(requestID)},
            {u"profile_id"_s, QString::fromLatin1(profile)}, {u"revision"_s, QString::fromLatin1(revision)},
            {u"state"_s, QString::fromLatin1(state)}};
        QTest::newRow(name) << receipt.toJson() << valid;
    };
    // Capitals at the end, while the test asks for the id in small letters: the match has to be
    // made on the UUID value.
    const char *id = "11111111-2222-3333-4444-55555555AAAA";
    row("complete", id, "coder", "abc123", "complete", true);
    // Running and failed are valid too. Validation asks whether the receipt belongs to the request
    // and has a known state, not whether the update succeeded.
    row("running", id, "coder", "abc123", "running", true);
    row("failed", id, "coder", "abc123", "failed", true);
    row("request id in lower case", "11111111-2222-3333-4444-55555555aaaa", "coder", "abc123", "complete", true);
    row("other request id", "11111111-2222-3333-4444-55555555AAAB", "coder", "abc123", "complete", false);
    row("other profile", id, "writer", "abc123", "complete", false);
    // Unlike the request id, the revision is compared as text, so ABC123 does not match abc123.
    row("revision in capitals", id, "coder", "ABC123", "complete", false);
    row("state in capitals", id, "coder", "abc123", "Complete", false);
    row("unknown state", id, "coder", "abc123", "queued", false);
}

void CompanionRecordsTest::updateReceiptValidation()
{
    QFETCH(QByteArray, receipt);
    QFETCH(bool, valid);
    // Decoding stands outside the try, so a receipt with an unknown state must decode and be
    // turned down by validate alone.
    const auto decoded = CompanionUpdateReceipt::fromJson(JSONValue::parse(receipt));
    bool passed = true;
    try {
        decoded.validate(QUuid::fromString(u"11111111-2222-3333-4444-55555555aaaa"_s), u"coder"_s, u"abc123"_s);
    } catch (const VoderiError &error) {
        // The kind is checked as well, so a VoderiError thrown for another reason does not pass
        // for the expected refusal.
        QVERIFY(error.is(VoderiError::Kind::invalidResponse));
        passed = false;
    }
    QCOMPARE(passed, valid);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CompanionRecordsTest)
#include "tst_companionrecords.moc"
