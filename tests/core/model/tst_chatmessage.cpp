/*
 * Checks how a chat message is built from a JSON record: its ID, visible text, reasoning, tool
 * fields and attachments. Most tests feed raw JSON through the read helper, while the inline image
 * tests assemble records from JSONObject values because their URLs are computed. Many rows cover
 * malformed input, which has to end in a fallback, an empty value or a skipped entry rather than
 * an error. Attachments come from three places, references in the text, the attachments array and
 * inline images, and the tests fix their order and how duplicates are dropped.
 */
#include "model/ChatMessage.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The default fallbackID makes it visible in a comparison when the record's own ID was not used.
ChatMessage read(const QByteArray &json, const QString &fallbackID = QStringLiteral("fallback"))
{
    return ChatMessage::fromJson(JSONValue::parse(json), fallbackID);
}

// The bytes need not be a real PNG. Tests pass text such as "png!", and the image type comes from
// the URL's prefix alone.
QString pngURL(const QByteArray &bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Builds the one shape that is read as an inline image: type image_url, with the address in a
// nested object under url.
JSONValue imagePart(const QString &url)
{
    return JSONObject{{QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"), JSONObject{{QStringLiteral("url"), url}}}};
}

} // namespace

class ChatMessageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordThatIsNoObject();
    void ids_data();
    void ids();
    void contentAndReasoning_data();
    void contentAndReasoning();
    void toolFields_data();
    void toolFields();
    void fileAttachments();
    void attachmentsOnlyForShownUserAndAssistantMessages_data();
    void attachmentsOnlyForShownUserAndAssistantMessages();
    void userReferencesOpenTheList();
    void inlineImages();
    void inlineImageNamesKeepTheID_data();
    void inlineImageNamesKeepTheID();
    void inlineImagesThatDoNotQualify_data();
    void inlineImagesThatDoNotQualify();
    void equalityAndHandoff();
};

void ChatMessageTest::recordThatIsNoObject()
{
    // A record that is an array or plain text still gives a message: the fallback ID, the role
    // assistant and nothing else set.
    const ChatMessage expected(QStringLiteral("f"), QStringLiteral("assistant"), {}, {}, std::nullopt, std::nullopt,
        false, {}, std::nullopt, {});
    QCOMPARE(read("[1,2]", QStringLiteral("f")), expected);
    QCOMPARE(read("\"text\"", QStringLiteral("f")), expected);
}

void ChatMessageTest::ids_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::newRow("text") << QByteArray(R"({"id":"m1"})") << "m1";
    // An empty ID is still text and is kept; the fallback is for IDs that are missing or cannot be
    // used.
    QTest::newRow("empty text") << QByteArray(R"({"id":""})") << "";
    QTest::newRow("integer") << QByteArray(R"({"id":17})") << "17";
    QTest::newRow("whole double") << QByteArray(R"({"id":42.0})") << "42";
    // Numbers are cut toward zero, not rounded: -3.9 becomes -3, where rounding would give -4.
    QTest::newRow("fraction dropped toward zero") << QByteArray(R"({"id":-3.9})") << "-3";
    // A number too large for an integer cannot be converted, so the fallback is used.
    QTest::newRow("out of range") << QByteArray(R"({"id":1e300})") << "fallback";
    QTest::newRow("boolean") << QByteArray(R"({"id":true})") << "fallback";
    QTest::newRow("missing") << QByteArray(R"({"role":"user"})") << "fallback";
}

void ChatMessageTest::ids()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QCOMPARE(read(json).id, id);
}

void ChatMessageTest::contentAndReasoning_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("reasoning");
    QTest::newRow("plain") << QByteArray(R"({"content":"hello"})") << "hello"
                           << "";
    QTest::newRow("display content wins") << QByteArray(R"({"content":"raw","display_content":"shown"})") << "shown"
                                          << "";
    // A null display_content counts as absent, so content is read instead.
    QTest::newRow("null display content") << QByteArray(R"({"display_content":null,"content":"hello"})") << "hello"
                                          << "";
    // A number is neither null nor text: it still takes the place of content, and the visible text
    // ends up empty.
    QTest::newRow("numeric display content") << QByteArray(R"({"display_content":5,"content":"hello"})") << ""
                                             << "";
    // Text parts are joined with one line break and reasoning parts with a blank line. The line
    // break inside the raw string is just white space between JSON elements.
    QTest::newRow("parts") << QByteArray(R"({"content":[{"type":"text","text":"a"},{"type":"reasoning","text":"r"},
        {"type":"thinking","thinking":"t"},{"type":"text","text":"b"}]})")
                           << "a\nb"
                           << "r\n\nt";
    // The field and the part hold the same text, which must appear once and not as "r", blank
    // line, "r".
    QTest::newRow("reasoning once") << QByteArray(
        R"({"reasoning_content":"r","content":[{"type":"analysis","text":"r"}]})")
                                    << ""
                                    << "r";
    // Duplicates are dropped across all sources and the first occurrence sets the order. The field
    // gives r, then the parts s, r, s, t add only s and t.
    QTest::newRow("repeated parts once") << QByteArray(R"({"reasoning":"r","content":[{"type":"reasoning","text":"s"},
        {"type":"reasoning","text":"r"},{"type":"thinking","text":"s"},{"type":"analysis","text":"t"}]})")
                                         << ""
                                         << "r\n\ns\n\nt";
    // With reasoning_content present, the reasoning field is not used. The part shows that its
    // text may also sit under the key reasoning.
    QTest::newRow("reasoning_content before reasoning") << QByteArray(
        R"({"reasoning_content":"rc","reasoning":"ignored","content":[{"type":"reasoning","reasoning":"p"}]})")
                                                        << ""
                                                        << "rc\n\np";
    QTest::newRow("reasoning field") << QByteArray(R"({"reasoning":"why","content":"x"})") << "x"
                                     << "why";
    // "Reasoning" with a capital is not recognised as a reasoning type, so its text goes to the
    // visible content.
    QTest::newRow("type is case-sensitive")
        << QByteArray(R"({"content":[{"type":"Reasoning","text":"seen"},{"type":"thinking","text":"hidden"}]})")
        << "seen"
        << "hidden";
    // Empty pieces are removed before joining; otherwise the result would begin with blank lines.
    QTest::newRow("empty candidates dropped")
        << QByteArray(R"({"reasoning_content":"","content":[{"type":"thinking"},{"type":"thinking","text":"t"}]})")
        << ""
        << "t";
    // Only objects in the content array are read as parts; bare strings add nothing.
    QTest::newRow("bare strings") << QByteArray(R"({"content":["a","b"]})") << ""
                                  << "";
    QTest::newRow("object content") << QByteArray(R"({"content":{"text":"a"}})") << ""
                                    << "";
    // Unlike reasoning_content, display_reasoning takes effect even when it is empty, and so can
    // hide the reasoning altogether.
    QTest::newRow("empty display reasoning wins")
        << QByteArray(R"({"display_reasoning":"","reasoning":"r","content":"x"})") << "x"
        << "";
    QTest::newRow("display reasoning unchanged") << QByteArray(R"({"display_reasoning":"  d ","reasoning":"r"})") << ""
                                                 << "  d ";
}

void ChatMessageTest::contentAndReasoning()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, content);
    QFETCH(QString, reasoning);
    const ChatMessage message = read(json);
    QCOMPARE(message.content, content);
    QCOMPARE(message.reasoning, reasoning);
}

void ChatMessageTest::toolFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("toolName");
    QTest::addColumn<QString>("toolCallID");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("toolCalls");
    QTest::newRow("tool result") << QByteArray(R"({"role":"tool","tool_name":"terminal","tool_call_id":"c1"})")
                                 << "terminal"
                                 << "c1" << false << 0;
    QTest::newRow("name fallback for any role") << QByteArray(R"({"role":"user","name":"ada"})") << "ada"
                                                << "-" << false << 0;
    // The numeric tool_call_id is not converted to text, unlike a numeric message ID; it is left
    // unset.
    QTest::newRow("tool_name before name") << QByteArray(R"({"tool_name":"a","name":"b","tool_call_id":7})") << "a"
                                           << "-" << false << 0;
    // Either sign of failure is enough: is_error false does not cancel a failed status, and in the
    // next row status ok does not cancel is_error true.
    QTest::newRow("is_error false, status failed") << QByteArray(R"({"is_error":false,"status":"failed"})") << "-"
                                                   << "-" << true << 0;
    QTest::newRow("is_error true, status ok") << QByteArray(R"({"is_error":true,"status":"ok"})") << "-"
                                              << "-" << true << 0;
    QTest::newRow("status error") << QByteArray(R"({"status":"error"})") << "-"
                                  << "-" << true << 0;
    QTest::newRow("status in capitals") << QByteArray(R"({"status":"ERROR"})") << "-"
                                        << "-" << false << 0;
    // Only a boolean is_error and a text status are considered, so the text "true" and the number
    // 3 signal no failure.
    QTest::newRow("is_error as text") << QByteArray(R"({"is_error":"true","status":3})") << "-"
                                      << "-" << false << 0;
    // Entries are not filtered by type, so the number and the null count too, giving 3.
    QTest::newRow("tool calls kept") << QByteArray(R"({"tool_calls":[{"id":"c"},5,null]})") << "-"
                                     << "-" << false << 3;
    QTest::newRow("tool calls not an array") << QByteArray(R"({"tool_calls":{"id":"c"}})") << "-"
                                             << "-" << false << 0;
}

void ChatMessageTest::toolFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, toolName);
    QFETCH(QString, toolCallID);
    QFETCH(bool, failed);
    QFETCH(int, toolCalls);
    const ChatMessage message = read(json);
    // The dash stands for an unset optional, so a row can tell "absent" from an empty text.
    QCOMPARE(message.toolName.value_or(QStringLiteral("-")), toolName);
    QCOMPARE(message.toolCallID.value_or(QStringLiteral("-")), toolCallID);
    QCOMPARE(message.toolFailed, failed);
    QCOMPARE(message.toolCalls.size(), toolCalls);
    // Compares with the parsed array itself, so entries must arrive unchanged and in order, not
    // just in the right number.
    QCOMPARE(message.toolCalls, JSONValue::parse(json)[u"tool_calls"].array());
}

void ChatMessageTest::fileAttachments()
{
    // Three of the seven entries survive. The second repeats the path of the first, which wins
    // with its name Chart; the web address, the numeric path and the bare string are dropped. For
    // b.txt the numeric mime is passed over in favour of mime_type.
    const ChatMessage message = read(R"({"id":"m","role":"assistant","attachments":[
        {"path":"/srv/a.png","mime":"image/x-custom","name":"Chart"},
        {"path":"/srv/a.png","name":"again"},
        {"path":"/srv/b.txt","mime":4,"mime_type":"text/markdown"},
        {"path":"/srv/c.log"},
        {"path":"https://cdn.test/d.png"},
        {"path":7},
        "not an object"]})");
    const QList<MessageAttachment> expected{
        MessageAttachment(QStringLiteral("/srv/a.png"), QStringLiteral("image/x-custom"), QStringLiteral("Chart"), {}),
        MessageAttachment(QStringLiteral("/srv/b.txt"), QStringLiteral("text/markdown"), std::nullopt, {}),
        MessageAttachment(QStringLiteral("/srv/c.log"), std::nullopt, std::nullopt, {}),
    };
    QCOMPARE(message.attachments, expected);
    // The expected list goes through the same constructor, so the comparison above would not
    // notice a wrong default. These two lines check the name and type derived from the path
    // /srv/c.log.
    QCOMPARE(message.attachments[2].name, QStringLiteral("c.log"));
    QCOMPARE(message.attachments[2].mimeType, QStringLiteral("text/plain"));
}

void ChatMessageTest::attachmentsOnlyForShownUserAndAssistantMessages_data()
{
    // In the raw string \n stays as a backslash and an n, so the notice can be pasted into a JSON
    // text. The expected content needs the replace call to get the real line breaks that the
    // parser produces.
    const QByteArray notice
        = R"([IMPORTANT: Background process bg_7 finished (exit code 0).\nCommand: make\nOutput:\nok\n])";
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("content");
    QTest::newRow("tool role") << QByteArray(
        R"({"role":"tool","name":"t","content":"@file:/a.txt","attachments":[{"path":"/b"}]})")
                               << "@file:/a.txt";
    QTest::newRow("system role") << QByteArray(R"({"role":"system","content":"x","attachments":[{"path":"/b"}]})")
                                 << "x";
    // For a hidden message the text is left alone entirely: the reference is not lifted out and
    // the outer blanks are not trimmed.
    QTest::newRow("hidden user message keeps its references") << QByteArray(
        R"({"role":"user","display_kind":"hidden","content":" @file:/a.txt ","attachments":[{"path":"/b"}]})")
                                                              << " @file:/a.txt ";
    // The record has no display_kind, so the message is recognised as a notice by its text alone.
    // The row after it is recognised by display_kind alone.
    QTest::newRow("background notice") << R"({"role":"user","content":")" + notice
            + R"(","attachments":[{"path":"/b"}]})"
                                       << QString::fromUtf8(notice).replace(
                                              QStringLiteral("\\n"), QStringLiteral("\n"));
    QTest::newRow("marked notice") << QByteArray(
        R"({"role":"assistant","display_kind":"process_complete","content":"done","attachments":[{"path":"/b"}]})")
                                   << "done";
}

void ChatMessageTest::attachmentsOnlyForShownUserAndAssistantMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, content);
    const ChatMessage message = read(json);
    QCOMPARE(message.content, content);
    QVERIFY(message.attachments.isEmpty());
}

void ChatMessageTest::userReferencesOpenTheList()
{
    // Reference lines are taken out of the text and become attachments ahead of the array's
    // entries. The array's a.csv is dropped as a duplicate, which is why the name "dup" must not
    // show up.
    const ChatMessage message = read(R"({"id":"u","role":"user",
        "content":"Compare these\n@file:/srv/a.csv\n[Image attached at: /srv/p.png]",
        "attachments":[{"path":"/srv/a.csv","name":"dup"},{"path":"/srv/z.pdf"}]})");
    QCOMPARE(message.content, QStringLiteral("Compare these"));
    QStringList ids;
    for (const MessageAttachment &attachment : message.attachments)
        ids.append(attachment.id + u'|' + attachment.name);
    QCOMPARE(ids, (QStringList{"/srv/a.csv|a.csv", "/srv/p.png|p.png", "/srv/z.pdf|z.pdf"}));
}

void ChatMessageTest::inlineImages()
{
    // The visible text comes from display_content, yet the images are still collected from
    // content. The file from the attachments array takes index 0 of the result, and the three
    // images follow.
    JSONObject record{
        {QStringLiteral("id"), QStringLiteral("m1")},
        {QStringLiteral("display_content"), QStringLiteral("Here you go")},
        {QStringLiteral("attachments"), JSONArray{JSONObject{{QStringLiteral("path"), QStringLiteral("/srv/f.txt")}}}},
        {QStringLiteral("content"),
            JSONArray{
                JSONObject{
                    {QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("x")}},
                imagePart(pngURL("png!")),
                imagePart(
                    QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(QByteArray("webp").toBase64())),
                imagePart(QStringLiteral("data:;base64,AAAA")),
            }},
    };
    const ChatMessage message = ChatMessage::fromJson(JSONValue(record), QStringLiteral("f"));
    QCOMPARE(message.content, QStringLiteral("Here you go"));
    // Stops here on a wrong size, before the indexed reads below could run past the end.
    QCOMPARE(message.attachments.size(), 4);
    // The ID is inline-, the message ID, the part's position in content and an extension. The text
    // part holds position 0, so the first image gets 1.
    QCOMPARE(message.attachments[1],
        MessageAttachment(QStringLiteral("inline-m1-1.png"), QStringLiteral("image/png"), QStringLiteral("Photo"),
            QByteArray("png!")));
    // Only image/png is seen to get .png; webp and the image without a type get .jpg, while
    // mimeType keeps what the URL says.
    QCOMPARE(message.attachments[2].id, QStringLiteral("inline-m1-2.jpg"));
    QCOMPARE(message.attachments[2].mimeType, QStringLiteral("image/webp"));
    QCOMPARE(message.attachments[3].id, QStringLiteral("inline-m1-3.jpg"));
    QCOMPARE(message.attachments[3].mimeType, QString());
}

void ChatMessageTest::inlineImageNamesKeepTheID_data()
{
    // Chained QString::arg calls would also replace markers inside an ID already inserted: a%2b at
    // position 0 would become a0b and collide with the last row's ID.
    QTest::addColumn<QString>("id");
    QTest::newRow("place marker") << "m%1";
    QTest::newRow("later place marker") << "a%2b";
    QTest::newRow("plain") << "a0b";
}

void ChatMessageTest::inlineImageNamesKeepTheID()
{
    QFETCH(QString, id);
    const JSONObject record{{u"id"_s, id}, {u"content"_s, JSONArray{imagePart(pngURL("png!"))}}};
    const ChatMessage message = ChatMessage::fromJson(JSONValue(record), u"f"_s);
    // value(0) returns a default entry when the list is empty, so a missing image fails the
    // comparison instead of an out-of-range access.
    QCOMPARE(message.attachments.value(0).id, u"inline-"_s + id + u"-0.png"_s);
}

void ChatMessageTest::inlineImagesThatDoNotQualify_data()
{
    // A streamed value must have the column's type, so the rows that build a JSONObject directly
    // wrap it in JSONValue.
    QTest::addColumn<JSONValue>("part");
    QTest::newRow("no base64 mark") << imagePart(QStringLiteral("data:image/png,aGk="));
    QTest::newRow("line break in payload") << imagePart(QStringLiteral("data:image/png;base64,aG\nk="));
    // A well-formed URL with no payload is dropped, since it decodes to zero bytes.
    QTest::newRow("decodes to nothing") << imagePart(QStringLiteral("data:image/png;base64,"));
    // The payload decodes to 10,485,761 bytes; the base64 text itself is about a third longer.
    QTest::newRow("one byte over 10 MiB") << imagePart(pngURL(QByteArray(10'485'761, 'x')));
    QTest::newRow("remote URL") << imagePart(QStringLiteral("https://x.test/a.png"));
    // The URL here is fine; only the type differs from image_url, and that is enough to skip the
    // part.
    QTest::newRow("wrong type") << JSONValue(JSONObject{{QStringLiteral("type"), QStringLiteral("image")},
        {QStringLiteral("image_url"), JSONObject{{QStringLiteral("url"), pngURL("x")}}}});
    QTest::newRow("url not in an object") << JSONValue(
        JSONObject{{QStringLiteral("type"), QStringLiteral("image_url")}, {QStringLiteral("image_url"), pngURL("x")}});
}

void ChatMessageTest::inlineImagesThatDoNotQualify()
{
    QFETCH(JSONValue, part);
    // The role is user, which may carry attachments, so an empty list is due to the part and not
    // to the role.
    const JSONObject record{
        {QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), JSONArray{part}}};
    QVERIFY(ChatMessage::fromJson(JSONValue(record), QStringLiteral("f")).attachments.isEmpty());
}

void ChatMessageTest::equalityAndHandoff()
{
    const QByteArray json = R"({"id":"m","content":"Message from agent 'scout': found it","tool_calls":[{"id":"c"}]})";
    ChatMessage a = read(json);
    const ChatMessage b = read(json);
    QCOMPARE(a, b);
    // Only toolCalls changes, which proves that equality takes it into account.
    a.toolCalls = JSONValue::parse(R"([{"id":"d"}])").array();
    QVERIFY(!(a == b));
    // Must come before the next line, which dereferences the optional result; a failed QVERIFY
    // leaves the test first.
    QVERIFY(b.handoff());
    QCOMPARE(b.handoff()->senderName(), std::optional<QString>(QStringLiteral("scout")));
    QVERIFY(!read(R"({"content":"plain"})").handoff());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ChatMessageTest)
#include "tst_chatmessage.moc"
