/*
 * Checks the short text that stands for a whole chat: the newest answer with something to show,
 * else the newest real user question, else nothing. The table rows go from JSON through
 * ChatMessage::fromJson() into latestPreview(), so they also cover how stored records are read.
 * The length test builds its messages directly and counts characters as a reader sees them, not as
 * UTF-16 units.
 */
#include "model/ChatMessage.h"

#include <QTest>

namespace {

QList<ChatMessage> chat(const QByteArray &json)
{
    QList<ChatMessage> messages;
    for (const JSONValue &record : JSONValue::parse(json).array())
        messages.append(ChatMessage::fromJson(record, QStringLiteral("x")));
    return messages;
}

} // namespace

class ChatPreviewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with preview() by the _data suffix and runs preview() once per row.
    // Renaming only one of the two leaves QFETCH without data.
    void preview_data();
    void preview();
    void cutAt280Characters();
};

void ChatPreviewTest::preview_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("preview");
    QTest::newRow("empty") << QByteArray("[]") << "";
    // Any answer outranks a question, even a newer one: "q2" comes last, yet "a1" is shown,
    // trimmed of its spaces and line break.
    QTest::newRow("assistant before a newer question")
        << QByteArray(R"([{"role":"user","content":"q1"},{"role":"assistant","content":"  a1\n"},
                         {"role":"user","content":"q2"}])")
        << "a1";
    QTest::newRow("only a user message") << QByteArray(R"([{"role":"user","content":"\n  Hello there "}])")
                                         << "Hello there";
    // Without an answer the search goes back from the newest user message and steps over the
    // hand-off.
    QTest::newRow("newest user message that is no hand-off")
        << QByteArray(R"([{"role":"user","content":"mine"},{"role":"user","content":"Message from agent 'a': hi"}])")
        << "mine";
    // A skipped hand-off is not used as a last resort either, so the preview stays empty.
    QTest::newRow("user hand-offs only") << QByteArray(R"([{"role":"user","content":"Message from agent 'a': hi"}])")
                                         << "";
    // The think block and the media line are taken out before trimming, which leaves "Result".
    QTest::newRow("answer as the grouping shows it") << QByteArray(R"([{"role":"user","content":"q"},
                         {"role":"assistant","content":"<think>plan</think> Result\nMEDIA: /tmp/a.png"}])")
                                                     << "Result";
    // Blank content falls back to the attachments, joined by commas. The first has no name and
    // shows the last part of its path, the second shows the name it was given.
    QTest::newRow("attachments of a blank answer") << QByteArray(
        R"([{"id":"m","role":"assistant","content":" \n ","attachments":[{"path":"/o/a.png"},{"path":"/o/b.pdf","name":"Report"}]}])")
                                                   << "a.png, Report";
    // The directive turns into an attachment and leaves no text, so the same fallback applies.
    QTest::newRow("media-only answer") << QByteArray(R"([{"role":"assistant","content":"MEDIA: /tmp/chart.png"}])")
                                       << "chart.png";
    // The hand-off wording disqualifies user messages only.
    QTest::newRow("an assistant hand-off is an answer")
        << QByteArray(R"([{"role":"user","content":"q"},{"role":"assistant","content":"Message from agent 'b': x"}])")
        << "Message from agent 'b': x";
    // What comes after the newest answer without being one, as the grouping sees it.
    QTest::newRow("a hidden answer is none") << QByteArray(R"([{"role":"assistant","content":"shown"},
                         {"role":"assistant","content":"secret","display_kind":"hidden"}])")
                                             << "shown";
    QTest::newRow("a process notice is none") << QByteArray(R"([{"role":"assistant","content":"answer"},
                         {"role":"assistant","content":"Build done","display_kind":"process_complete"}])")
                                              << "answer";
    // Neither an inline think block nor the reasoning field counts as an answer, so the search
    // continues past the question to the older one.
    QTest::newRow("an answer of reasoning alone is none")
        << QByteArray(R"([{"role":"assistant","content":"answer"},{"role":"user","content":"q"},
                         {"role":"assistant","content":"<think>only thoughts</think>","reasoning":"more"}])")
        << "answer";
    QTest::newRow("tool calls, results and reasoning roles are none")
        << QByteArray(R"([{"role":"assistant","content":"answer"},
                         {"role":"assistant","content":"","tool_calls":[{"id":"c1","function":{"name":"t"}}]},
                         {"role":"tool","content":"result","tool_call_id":"c1"},
                         {"role":"reasoning","content":"musing"},{"role":"system","content":"note"}])")
        << "answer";
    // There is no display_kind here; the notice is recognised by its wording alone.
    QTest::newRow("a user process notice is no question") << QByteArray(
        R"([{"role":"user","content":"mine"},{"role":"user","content":"[IMPORTANT: Background process bg_1 finished (exit code 0).\nCommand: make\nOutput:\ndone\n]"}])")
                                                          << "mine";
    QTest::newRow("a hidden question is none") << QByteArray(
        R"([{"role":"user","content":"mine"},{"role":"user","content":"secret","display_kind":"hidden"}])")
                                               << "mine";
}

void ChatPreviewTest::preview()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, preview);
    QCOMPARE(ChatMessage::latestPreview(chat(json)), preview);
}

void ChatPreviewTest::cutAt280Characters()
{
    // The fields other than id, role and content stay empty, so the content alone decides the
    // preview.
    const auto reply = [](const QString &content) {
        return QList<ChatMessage>{ChatMessage(QStringLiteral("m"), QStringLiteral("assistant"), content, {},
            std::nullopt, std::nullopt, false, {}, std::nullopt, {})};
    };
    const QString long300 = QString(300, u'a');
    // Trimming comes before counting. Were the two line breaks counted, only 278 letters would be
    // left.
    QCOMPARE(ChatMessage::latestPreview(reply(QStringLiteral("\n\n") + long300)), QString(280, u'a'));

    // A family emoji (seven code points, eleven UTF-16 units) as the 280th character stays whole.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // The expected preview is 280 characters but 290 UTF-16 units, so a cut by units would split
    // the emoji.
    const QString text = QString(279, u'b') + family + QStringLiteral("tail");
    QCOMPARE(ChatMessage::latestPreview(reply(text)), QString(279, u'b') + family);
    // Accented letters written with combining marks count once each.
    const QString accented = QStringLiteral("e\u0301").repeated(300);
    QCOMPARE(ChatMessage::latestPreview(reply(accented)), QStringLiteral("e\u0301").repeated(280));
    // A flag is two code points and four UTF-16 units. With 281 in a row and nothing between them,
    // the cut must fall between pairs and drop exactly one flag.
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(281);
    QCOMPARE(ChatMessage::latestPreview(reply(flags)), QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(280));
}

QTEST_GUILESS_MAIN(ChatPreviewTest)
#include "tst_chatpreview.moc"
