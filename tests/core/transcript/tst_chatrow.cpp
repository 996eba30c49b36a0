/*
 * Checks how grouped turns are flattened into the rows of a chat. JSON records become messages,
 * then turns, then rows, and describe() turns the rows into strings that the table can compare. A
 * turn gives its question, one activity row, its hand-offs and its answers, in that order, leaving
 * out what it does not have. The last test checks that row ids survive a change of content while
 * equality notices it.
 */
#include "transcript/ChatRow.h"

#include <QTest>

class ChatRowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projection_data();
    void projection();
    void rowIdentityAndEquality();
};

namespace {

// Groups without live tools, so the rows depend on the stored records alone.
QList<ChatTurn> turns(const QByteArray &json)
{
    QList<ChatMessage> messages;
    for (const JSONValue &record : JSONValue::parse(json).array())
        messages.append(ChatMessage::fromJson(record, QStringLiteral("x")));
    return ChatTurn::group(messages, {});
}

// "id (turn): what" per row.
QStringList describe(const QList<ChatRow> &rows)
{
    QStringList lines;
    for (const ChatRow &row : rows) {
        QString what;
        // A row holds one of three kinds. The last branch dereferences activity() unchecked, which
        // holds only because the other two were ruled out first.
        if (const ChatMessage *message = row.content.message()) {
            what = message->content;
        } else if (const ToolActivity *tool = row.content.handoff()) {
            what = tool->name;
        } else {
            QStringList entries;
            for (const ChatTurn::Activity &entry : *row.content.activity())
                entries.append(entry.id());
            what = entries.join(u' ');
        }
        lines.append(QStringLiteral("%1 (%2): %3").arg(row.id(), row.turnID, what));
    }
    return lines;
}

// One turn with reasoning, an ordinary tool call between two hand-off calls, and an answer. The
// identity test edits this text by search and replace, so "ok" and "Done." must stay in it.
const QByteArray handoffTurn = R"([
    {"id":"u","role":"user","content":"plan it"},
    {"id":"a","role":"assistant","content":"","reasoning":"split the work","tool_calls":[
        {"id":"c1","function":{"name":"message_agent","arguments":"{\"target\":\"scout\"}"}},
        {"id":"c2","function":{"name":"terminal","arguments":"{}"}},
        {"id":"c3","function":{"name":"delegate_task","arguments":"{}"}}]},
    {"id":"t1","role":"tool","tool_call_id":"c1","tool_name":"message_agent","content":"sent"},
    {"id":"t2","role":"tool","tool_call_id":"c2","tool_name":"terminal","content":"ok"},
    {"id":"t3","role":"tool","tool_call_id":"c3","tool_name":"delegate_task","content":"queued"},
    {"id":"f","role":"assistant","content":"Done."}])";

} // namespace

void ChatRowTest::projection_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("no turns") << QByteArray("[]") << QStringList{};
    // The blank answer does open a turn, but a turn with nothing to show gives no row at all.
    QTest::newRow("empty turn") << QByteArray(R"([{"id":"a","role":"assistant","content":" "}])") << QStringList{};
    // c1 and c3 leave the activity row and get rows of their own in call order, while c2 stays
    // with the reasoning. Their ids join turn id and call id, as in "handoff:u:c1".
    QTest::newRow("hand-offs after the activity, before the answers")
        << handoffTurn
        << QStringList{"message:u (u): plan it", "activity:u (u): reasoning:a:reasoning tool:c2",
               "handoff:u:c1 (u): message_agent", "handoff:u:c3 (u): delegate_task", "message:f (u): Done."};
    // Once the hand-off is taken out no activity remains, so there is no empty activity row.
    QTest::newRow("only a delegation") << QByteArray(R"([{"id":"u","role":"user","content":"go"},
                         {"id":"t","role":"tool","tool_call_id":"c","tool_name":"delegate_task","content":"queued"}])")
                                       << QStringList{"message:u (u): go", "handoff:u:c (u): delegate_task"};
    // Hand-off tools are matched by exact name, so "Message_Agent" stays in the activity.
    QTest::newRow("other letter case is an ordinary tool")
        << QByteArray(R"([{"id":"u","role":"user","content":"go"},
                         {"id":"t","role":"tool","tool_call_id":"c","tool_name":"Message_Agent","content":"x"}])")
        << QStringList{"message:u (u): go", "activity:u (u): tool:c"};
    // The turn takes its id from the answer that opened it, and its activity still comes before
    // that answer.
    QTest::newRow("turn without user message") << QByteArray(
        R"([{"id":"a","role":"assistant","content":"hi","reasoning":"r"},{"id":"u","role":"user","content":"q"}])")
                                               << QStringList{"activity:a (a): reasoning:a:reasoning",
                                                      "message:a (a): hi", "message:u (u): q"};
}

void ChatRowTest::projection()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, rows);
    QCOMPARE(describe(ChatRow::project(turns(json))), rows);
}

void ChatRowTest::rowIdentityAndEquality()
{
    // The same turn before and after more output has arrived.
    const QList<ChatRow> before = ChatRow::project(turns(handoffTurn));
    QByteArray grown = handoffTurn;
    grown.replace(R"("content":"ok")", R"("content":"ok, and more")");
    grown.replace("Done.", "Done, finally.");
    const QList<ChatRow> after = ChatRow::project(turns(grown));
    // A failed comparison ends the test, so the loop below can index both lists by the same i.
    QCOMPARE(before.size(), after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(before[i].id(), after[i].id());
        QCOMPARE(before[i].turnID, after[i].turnID);
    }
    // The activity row keeps its id while its content changes; so does the answer.
    QVERIFY(!(before[1] == after[1]));
    QVERIFY(!(before[4] == after[4]));
    // Rows whose source did not change must compare equal: 0 is the question and 2 the first
    // hand-off, while 1 and 4 are the activity and the answer.
    QVERIFY(before[0] == after[0]);
    QVERIFY(before[2] == after[2]);
    // The two lists come from separate parses, so equality has to go by value.
    QCOMPARE(before, ChatRow::project(turns(handoffTurn)));
}

QTEST_GUILESS_MAIN(ChatRowTest)
#include "tst_chatrow.moc"
