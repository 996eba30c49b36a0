/*
 * Checks how hand-offs between agents are recognised and described. Incoming ones are read from a
 * message's text or its kind and yield a sender; outgoing ones are read from a tool call and yield
 * a recipient, and the opposite side stays empty. The sender line is also compared with a regular
 * expression on generated texts and timed on long lines, because the scan must give the same
 * answer without backtracking. The last tests cover the detail text of a tool call: indented
 * arguments, preview and result, with the arguments cut at a byte limit.
 */
#include "transcript/AgentHandoff.h"
#include "transcript/ToolActivity.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds a tool call in which only the parts a test cares about vary. The input must be JSON text,
// so a call without arguments passes "null". A missing result and an empty one are different
// values here.
ToolActivity handoffTool(const QString &name, const QByteArray &input, const QString &preview = {},
    std::optional<QString> result = std::nullopt)
{
    return ToolActivity(QStringLiteral("t1"), QStringLiteral("c1"), name, preview, std::move(result), true, false,
        JSONValue::parse(input));
}

} // namespace

class AgentHandoffTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backgroundAgents();
    void incoming_data();
    void incoming();
    void senderLineAgreesWithBacktrackingForm();
    void hostileLines_data();
    void hostileLines();
    void outgoing_data();
    void outgoing();
    void prettyDetail();
    void prettyDetailIsCut_data();
    void prettyDetailIsCut();
};

void AgentHandoffTest::backgroundAgents()
{
    // The kind alone identifies this hand-off, so the text may be empty and the sender has a fixed
    // name but no ID.
    const auto handoff = AgentHandoff::message(QString(), QStringLiteral("async_delegation_complete"));
    QVERIFY(handoff);
    QCOMPARE(handoff->senderName(), std::optional<QString>(QStringLiteral("Background agents")));
    QVERIFY(!handoff->senderID() && !handoff->recipient() && !handoff->recipientID());
    QCOMPARE(handoff->detail(), QString());
    QVERIFY(!handoff->isOutgoing());
    // The kind is compared with its case, unlike the sender line, which is accepted in capitals.
    QVERIFY(!AgentHandoff::message(QString(), QStringLiteral("Async_Delegation_Complete")));
}

void AgentHandoffTest::incoming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("senderName"); // "-" for no hand-off
    QTest::addColumn<QString>("senderID");

    QTest::newRow("emoji sender") << QString::fromUtf8("Message from 🤖 Ada (@ada-2): please check the logs") << "Ada"
                                  << "ada-2";
    QTest::newRow("emoji sender, any case")
        << QString::fromUtf8("MESSAGE FROM 🤖 Ada Lovelace (@ada):") << "Ada Lovelace"
        << "ada";
    // The name is the shortest that lets the whole line match. Stopping at "A" gives the ID "b",
    // but its parenthesis is followed by a space and not a colon, so the name grows to "A (@b) B".
    QTest::newRow("shortest name") << QString::fromUtf8("Message from 🤖 A (@b) B (@c): hi") << "A (@b) B"
                                   << "c";
    // The ID runs from the first " (@" to the next closing parenthesis and may itself contain "
    // (@", hence "b (@c".
    QTest::newRow("id runs to its closing parenthesis") << QString::fromUtf8("Message from 🤖 A (@b (@c): hi") << "A"
                                                        << "b (@c";
    QTest::newRow("name stops at a line end") << QString::fromUtf8("Message from 🤖 A\n (@b): hi") << "-"
                                              << "";
    // Leading spaces and an opening bracket are accepted in this form. It carries no separate ID,
    // so the quoted name serves as both.
    QTest::newRow("agent sender, bracketed, lower case") << "  [message from agent 'scout']: found it"
                                                         << "scout"
                                                         << "scout";
    QTest::newRow("agent sender, double quotes") << "Message from agent \"planner\" done"
                                                 << "planner"
                                                 << "planner";
    // The closing quote need not be of the same sort as the opening one.
    QTest::newRow("agent sender, mixed quotes") << "Message from agent 'a\""
                                                << "a"
                                                << "a";
    QTest::newRow("neither form") << "Message from Ada: hello"
                                  << "-"
                                  << "";
    QTest::newRow("words before") << "Re: Message from agent 'scout'"
                                  << "-"
                                  << "";
    QTest::newRow("empty id") << QString::fromUtf8("Message from 🤖 Ada (@): hi") << "-"
                              << "";
    QTest::newRow("ordinary text") << "Hello there"
                                   << "-"
                                   << "";
    // U+017F folds to "s" under Unicode case rules, so a Unicode-aware comparison that ignores
    // case would accept this word. The row requires that it does not match.
    QTest::newRow("long-s is no s") << QString::fromUtf8("Meſſage from agent 'x'") << "-"
                                    << "";
}

void AgentHandoffTest::incoming()
{
    QFETCH(QString, text);
    QFETCH(QString, senderName);
    QFETCH(QString, senderID);
    const auto handoff = AgentHandoff::message(text, std::nullopt);
    if (senderName == u"-") {
        QVERIFY(!handoff);
        return;
    }
    QVERIFY(handoff);
    QCOMPARE(handoff->senderName(), std::optional(senderName));
    QCOMPARE(handoff->senderID(), std::optional(senderID));
    QVERIFY(!handoff->recipient() && !handoff->recipientID());
    // The detail is the entire text, sender line and leading spaces included; nothing is stripped.
    QCOMPARE(handoff->detail(), text);
    QVERIFY(!handoff->isOutgoing());
}

// The sender line as a lazy backtracking pattern, with the line ends a "." does not cross; the
// library scans it in linear time and must agree on every text.
void AgentHandoffTest::senderLineAgreesWithBacktrackingForm()
{
    // `(*ANY)` makes every Unicode line end stop the ".", so a name cannot cross U+2028. The ID's
    // character class excludes just CR, LF and the closing parenthesis, so an ID may contain
    // U+2028. The scan has to keep this difference.
    static const QRegularExpression plain(QString::fromUtf8(R"((*ANY)^Message from 🤖 (.+?) \(@([^\r\n)]+)\):\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    // The pieces are mostly delimiters and line ends, so short random texts often come close to a
    // match. "):" is a piece of its own, which makes complete sender lines more frequent.
    const QStringList pieces{QStringLiteral(" (@"), QStringLiteral(")"), QStringLiteral(":"), QStringLiteral("a"),
        QStringLiteral(" "), QStringLiteral("("), QStringLiteral("@"), QStringLiteral("\n"), QStringLiteral("\r"),
        QString(QChar(0x2028)), QStringLiteral("):")};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    quint32 seed = 11;
    const auto next = [&](quint32 bound) {
        // Unsigned arithmetic wraps at 32 bits by definition, and the generator relies on that.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped before
        // the remainder is taken. The result lies between 0 and bound - 1, and bound must not be
        // zero.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 20000; ++round) {
        QString text = QString::fromUtf8("Message from 🤖 ");
        const quint32 count = next(10);
        for (quint32 i = 0; i < count; ++i)
            text += pieces[next(pieces.size())];
        const auto expected = plain.match(text);
        const auto handoff = AgentHandoff::message(text, std::nullopt);
        QVERIFY2(handoff.has_value() == expected.hasMatch(), qPrintable(text));
        if (handoff) {
            // Dereferencing is allowed here because a recognised sender line must give both a name
            // and an ID; the values must equal the two captured groups.
            QCOMPARE(*handoff->senderName(), expected.captured(1));
            QCOMPARE(*handoff->senderID(), expected.captured(2));
        }
    }
}

void AgentHandoffTest::hostileLines_data()
{
    QTest::addColumn<QString>("text");
    // Appends the unit until the text has at least 100,000 characters, then adds the tail, so the
    // work of a quadratic scan becomes visible.
    const auto repeated = [](const QString &head, const QString &unit, const QString &tail) {
        QString text = head;
        while (text.size() < 100'000)
            text += unit;
        return text + tail;
    };
    // Each " (@" could begin an ID, and the line end before "):" makes each attempt fail. With
    // four characters per unit there are about 25,000 starts, and rescanning the rest from each
    // would take over a billion steps.
    QTest::newRow("ids that never close")
        << repeated(QString::fromUtf8("Message from 🤖 a"), QStringLiteral(" (@b"), QStringLiteral("\n):"));
    // Here the IDs do close, but a space or a line end follows the parenthesis where a colon is
    // needed, so no candidate succeeds.
    QTest::newRow("ids closed without colon")
        << repeated(QString::fromUtf8("Message from 🤖 a"), QStringLiteral(" (@b (@c)"), QStringLiteral("\n):"));
    QTest::newRow("agent name without closing quote")
        << repeated(QStringLiteral("[Message from agent '"), QStringLiteral("x"), QStringLiteral("\n'"));
}

void AgentHandoffTest::hostileLines()
{
    QFETCH(QString, text);
    QElapsedTimer timer;
    timer.start();
    const auto handoff = AgentHandoff::message(text, std::nullopt);
    // Linear work takes a millisecond; backtracking over these lines takes seconds.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!handoff);
}

void AgentHandoffTest::outgoing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("recipient"); // "-" for no hand-off
    QTest::addColumn<QString>("recipientID"); // "-" for none

    QTest::newRow("message_agent with target")
        << "message_agent" << QByteArray(R"({"target":"scout","text":"go"})") << "scout"
        << "scout";
    // An empty target is still a target: recipient and ID are both empty, and the "Agent" fallback
    // is not used.
    QTest::newRow("empty target") << "message_agent" << QByteArray(R"({"target":""})") << ""
                                  << "";
    QTest::newRow("message_agent without target") << "message_agent" << QByteArray("null") << "Agent"
                                                  << "-";
    QTest::newRow("one task") << "delegate_task" << QByteArray(R"({"tasks":[{"goal":"a"}]})") << "Subagent"
                              << "-";
    // The elements are counted whatever their type, and a number is shown from two upwards; a
    // single task reads "Subagent".
    QTest::newRow("four tasks") << "delegate_task" << QByteArray(R"({"tasks":[1,2,3,4]})") << "4 agents"
                                << "-";
    QTest::newRow("numeric target ignored")
        << "delegate_task" << QByteArray(R"({"target":5,"tasks":[1,2]})") << "2 agents"
        << "-";
    // An object with two members is not counted as two tasks, so the name for a single agent is
    // used.
    QTest::newRow("tasks not an array") << "delegate_task" << QByteArray(R"({"tasks":{"a":1,"b":2}})") << "Subagent"
                                        << "-";
    // The tool name decides first, so a "target" argument of another tool does not make it a
    // hand-off.
    QTest::newRow("other tool") << "terminal" << QByteArray(R"({"target":"x"})") << "-"
                                << "-";
    QTest::newRow("other letter case") << "Message_Agent" << QByteArray("null") << "-"
                                       << "-";
}

void AgentHandoffTest::outgoing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(QString, recipient);
    QFETCH(QString, recipientID);
    const auto handoff = AgentHandoff::tool(handoffTool(name, input));
    if (recipient == u"-") {
        QVERIFY(!handoff);
        return;
    }
    QVERIFY(handoff);
    QCOMPARE(handoff->recipient(), std::optional(recipient));
    // The "-" of a row stands for no ID, which must stay distinct from the empty ID of the row
    // with an empty target.
    QCOMPARE(handoff->recipientID(), recipientID == u"-" ? std::nullopt : std::optional(recipientID));
    QVERIFY(!handoff->senderName() && !handoff->senderID());
    QVERIFY(handoff->isOutgoing());
}

void AgentHandoffTest::prettyDetail()
{
    const auto full = AgentHandoff::tool(handoffTool(QStringLiteral("message_agent"),
        R"({"target":"scout","text":"see https://x.test/a","opts":{"b":[1,true],"a":{}}})",
        QStringLiteral("Sending to scout"), QStringLiteral("delivered")));
    // Keys come out sorted, so "opts" moves ahead of "target" although it was sent last. Slashes
    // are not escaped and an empty object stays on one line. Arguments, preview and result are
    // separated by blank lines.
    QCOMPARE(full->detail(),
        QStringLiteral("{\n"
                       "  \"opts\" : {\n"
                       "    \"a\" : {},\n"
                       "    \"b\" : [\n"
                       "      1,\n"
                       "      true\n"
                       "    ]\n"
                       "  },\n"
                       "  \"target\" : \"scout\",\n"
                       "  \"text\" : \"see https://x.test/a\"\n"
                       "}\n\n"
                       "Sending to scout\n\n"
                       "delivered"));
    // Null arguments, an empty preview and an empty result add nothing, not even the blank lines
    // between parts.
    const auto empty = AgentHandoff::tool(handoffTool(QStringLiteral("delegate_task"), "null", {}, QString()));
    QCOMPARE(empty->detail(), QString());
    const auto preview = AgentHandoff::tool(handoffTool(QStringLiteral("delegate_task"), "null", QStringLiteral("p")));
    QCOMPARE(preview->detail(), QStringLiteral("p"));
    ToolActivity notFinite = handoffTool(QStringLiteral("delegate_task"), "null", {}, QStringLiteral("r"));
    // JSON text cannot express infinity, so the value is set directly after construction.
    // Arguments that cannot be written as JSON are left out, and the result is still shown.
    notFinite.input = JSONValue(JSONArray{JSONValue(std::numeric_limits<double>::infinity())});
    QCOMPARE(AgentHandoff::tool(notFinite)->detail(), QStringLiteral("r"));
}

void AgentHandoffTest::prettyDetailIsCut_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("shownStart");
    QTest::addColumn<QString>("shownEnd");
    // Indentation makes this small input huge: at two spaces per level, the opening brackets of
    // one nest alone need about a million spaces. The cut must therefore cope with output far
    // larger than its input.
    const QByteArray nest = QByteArray(1000, '[') + QByteArray(1000, ']');
    QTest::newRow("arrays nested 1,000 deep, ten times") << "[" + (nest + ",").repeated(9) + nest + "]"
                                                         << "[\n  [\n    [\n"
                                                         << " …";
    // "é" takes two bytes in UTF-8, so this is 80,000 bytes on one line. The cut can neither wait
    // for a line end nor split a character.
    const QByteArray longText = "\"" + QByteArray("é").repeated(40'000) + "\"";
    QTest::newRow("one long line") << "{\"text\":" + longText + "}"
                                   << "{\n  \"text\" : \"éé"
                                   << "éé…";
}

void AgentHandoffTest::prettyDetailIsCut()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, shownStart);
    QFETCH(QString, shownEnd);
    const auto handoff = AgentHandoff::tool(
        handoffTool(QStringLiteral("message_agent"), input, QStringLiteral("p"), QStringLiteral("r")));
    const QString detail = handoff->detail();
    QVERIFY(detail.startsWith(shownStart));
    // Only the arguments are cut; preview and result still follow in full after the mark. The
    // failure message shows just the last 40 characters because the detail is long.
    QVERIFY2(detail.endsWith(shownEnd + QStringLiteral("\n\np\n\nr")), qPrintable(detail.right(40)));
    // The limit, less at most one character of two bytes, and the mark.
    const qsizetype shownBytes = detail.chopped(6).toUtf8().size() - QStringLiteral("…").toUtf8().size();
    // The six characters chopped off are the two blank-line separators plus "p" and "r". The limit
    // counts UTF-8 bytes of the arguments and does not include the mark itself.
    QVERIFY(shownBytes <= AgentHandoff::maxShownArgumentsBytes);
    // The lower bound shows that the cut uses the space it has: when a two-byte character no
    // longer fits, one byte may stay unused.
    QVERIFY(shownBytes >= AgentHandoff::maxShownArgumentsBytes - 1);
}

// Text handling needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(AgentHandoffTest)
#include "tst_agenthandoff.moc"
