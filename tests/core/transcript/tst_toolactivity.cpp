/*
 * Checks how chat messages become tool activities. One part converts tool results directly and
 * compares activities; the other feeds background process notices to a parser that returns an
 * activity or nothing. The notice tests build their text from a first line with the exit code and
 * a fixed rest, then break one piece at a time. The last two tests compare the first-line check
 * with a plain regular expression on generated lines, and limit the time it takes on a very long
 * one.
 */
#include "model/ChatMessage.h"
#include "transcript/BackgroundProcessActivity.h"
#include "transcript/ToolActivity.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The fixed id m9 reappears in noticeResult, where the activity's id is built from it.
ChatMessage message(const QString &role, const QString &content, std::optional<QString> displayKind = std::nullopt,
    bool toolFailed = false)
{
    return ChatMessage(QStringLiteral("m9"), role, content, {}, std::nullopt, std::nullopt, toolFailed, {},
        std::move(displayKind), {});
}

// Gives five lines: the first line, the command, the output label, one line of output and the
// closing bracket. The line end is a parameter so that CR LF can be tested too.
QString notice(const QString &firstLine, const QString &lineEnd = QStringLiteral("\n"))
{
    return firstLine + lineEnd + u"Command: make"_s + lineEnd + u"Output:"_s + lineEnd + u"building"_s + lineEnd
        + u"]"_s;
}

// The bracket opened here is closed by the last line that notice adds. %1 takes the exit code or
// whatever a row puts in its place.
const QString finished = QStringLiteral("[IMPORTANT: Background process bg_7 finished (exit code %1).");

} // namespace

class ToolActivityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromToolMessage();
    void equalityCoversEveryField();
    void notices_data();
    void notices();
    void noticeResult();
    void firstLineAgreesWithBacktrackingForm();
    void hostileFirstLine();
};

void ToolActivityTest::fromToolMessage()
{
    ChatMessage result(QStringLiteral("m1"), QStringLiteral("tool"), QStringLiteral("ok"), {}, std::nullopt,
        QStringLiteral("call_1"), false, {}, std::nullopt, {});
    // The tool call's id serves both as the activity's id and as its call id. Without a tool name
    // the label "Tool result" is used.
    QCOMPARE(ToolActivity::fromToolMessage(result),
        ToolActivity(QStringLiteral("call_1"), QStringLiteral("call_1"), QStringLiteral("Tool result"), {},
            QStringLiteral("ok"), true, false, JSONValue()));

    // With no call id the activity falls back to the message's own id, m1, and the call id stays
    // unset.
    result.toolCallID.reset();
    result.toolName = QStringLiteral("terminal");
    result.toolFailed = true;
    QCOMPARE(ToolActivity::fromToolMessage(result),
        ToolActivity(QStringLiteral("m1"), std::nullopt, QStringLiteral("terminal"), {}, QStringLiteral("ok"), true,
            true, JSONValue()));
}

void ToolActivityTest::equalityCoversEveryField()
{
    const ToolActivity base(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("p"),
        QStringLiteral("r"), false, false, JSONValue(JSONObject{{QStringLiteral("k"), 1}}));
    QCOMPARE(base, base);
    // Each check starts from a fresh copy with one field changed, so a difference can only come
    // from that field.
    ToolActivity other = base;
    other.preview = QStringLiteral("q");
    QVERIFY(!(other == base));
    other = base;
    other.input = JSONValue(JSONObject{{QStringLiteral("k"), 2}});
    QVERIFY(!(other == base));
    other = base;
    other.result.reset();
    QVERIFY(!(other == base));
}

void ToolActivityTest::notices_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("displayKind");
    QTest::addColumn<bool>("toolFailed");
    QTest::addColumn<int>("outcome"); // -1 no notice, 0 notice, 1 failed notice

    QTest::newRow("exit 2") << "system" << notice(finished.arg(2)) << "" << false << 1;
    QTest::newRow("exit 0") << "system" << notice(finished.arg(0)) << "" << false << 0;
    QTest::newRow("user role") << "user" << notice(finished.arg(0)) << "" << false << 0;
    // An unknown exit status still makes a notice, but not a failed one.
    QTest::newRow("question mark") << "user" << notice(finished.arg(QStringLiteral("?"))) << "" << false << 0;
    QTest::newRow("minus one") << "user" << notice(finished.arg(-1)) << "" << false << 1;
    QTest::newRow("number then words") << "user" << notice(finished.arg(QStringLiteral("1, killed by signal"))) << ""
                                       << false << 1;
    // The message's own flag is enough for a failure, even with exit code 0.
    QTest::newRow("own failure flag") << "system" << notice(finished.arg(0)) << "" << true << 1;
    // The character counts as a digit, so the line is a notice, but it does not yield a non-zero
    // code and so no failure.
    QTest::newRow("digits of another script")
        << "system" << notice(finished.arg(QString::fromUtf8("\u0663"))) << "" << false << 0;
    // Twenty digits do not fit into 64 bits. The number cannot be read, and the notice counts as
    // not failed.
    QTest::newRow("out of range") << "system" << notice(finished.arg(QStringLiteral("99999999999999999999"))) << ""
                                  << false << 0;
    QTest::newRow("CR LF line ends") << "system" << notice(finished.arg(3), QStringLiteral("\r\n")) << "" << false << 1;
    QTest::newRow("blank lines around") << "system"
                                        << QStringLiteral("\n\n  ") + notice(finished.arg(5)) + QStringLiteral("\n\n")
                                        << "" << false << 1;
    QTest::newRow("assistant role") << "assistant" << notice(finished.arg(2)) << "" << false << -1;
    // The same text as in the row above is accepted once the display kind marks it, whatever the
    // role.
    QTest::newRow("assistant marked") << "assistant" << notice(finished.arg(2)) << "process_complete" << false << 1;
    // A marked message needs no notice form at all. There is no exit code to read, so the failure
    // flag decides alone.
    QTest::newRow("marked free text") << "tool"
                                      << "The job is done."
                                      << "process_complete" << false << 0;
    QTest::newRow("marked free text, own failure") << "tool"
                                                   << "The job failed."
                                                   << "process_complete" << true << 1;
    QTest::newRow("no command line") << "user" << finished.arg(1) + u"\nOutput:\nx\n]"_s << "" << false << -1;
    QTest::newRow("no closing bracket") << "user" << notice(finished.arg(1)) + u" thanks"_s << "" << false << -1;
    QTest::newRow("no full stop") << "user" << notice(finished.arg(1).chopped(1)) << "" << false << -1;
    QTest::newRow("output label must stand alone")
        << "user" << finished.arg(1) + u"\nCommand: make\nOutput: x\n]"_s << "" << false << -1;
    QTest::newRow("opening in other case") << "system" << notice(finished.arg(1).toLower()) << "" << false << -1;
    // The id ends at the first space, so "bg" is the id and "7 done" passes as the words before
    // the exit code.
    QTest::newRow("id with a space") << "system"
                                     << notice(
                                            QStringLiteral("[IMPORTANT: Background process bg 7 done (exit code 1)."))
                                     << "" << false << 1;
}

void ToolActivityTest::notices()
{
    QFETCH(QString, role);
    QFETCH(QString, content);
    QFETCH(QString, displayKind);
    QFETCH(bool, toolFailed);
    QFETCH(int, outcome);
    // An empty column stands for a message without a display kind.
    const auto activity = BackgroundProcessActivity::parse(
        message(role, content, displayKind.isEmpty() ? std::nullopt : std::optional(displayKind), toolFailed));
    QCOMPARE(activity.has_value(), outcome >= 0);
    if (activity)
        QCOMPARE(activity->failed, outcome == 1);
}

void ToolActivityTest::noticeResult()
{
    // The line breaks around the notice are ignored for recognition but must stay in the
    // activity's result.
    const QString content = QStringLiteral("\n") + notice(finished.arg(2)) + QStringLiteral("\n");
    QCOMPARE(BackgroundProcessActivity::parse(message(QStringLiteral("system"), content)),
        ToolActivity(QStringLiteral("process:m9"), std::nullopt, QStringLiteral("Background process"), {}, content,
            true, true, JSONValue()));
}

// The notice's first-line pattern as written in its plain backtracking form; the library's form
// only adds an atomic group. Both must agree on every line.
void ToolActivityTest::firstLineAgreesWithBacktrackingForm()
{
    static const QRegularExpression plain(
        QStringLiteral(
            R"(^\[IMPORTANT: Background process [A-Za-z0-9_-]+ [^\r\n]+ \(exit code (-?\d+|\?)[^\r\n)]*\)\.$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // The pieces are fragments of the line's ending, so random rows of them often come close to a
    // valid one. For example "x", " (exit code ", "1" and ")." give a match with status 1, a
    // failure.
    const QStringList pieces{QStringLiteral(" (exit code "), QStringLiteral("1"), QStringLiteral("-"),
        QStringLiteral("?"), QStringLiteral(")"), QStringLiteral(")."), QStringLiteral("x"), QStringLiteral(" ")};
    quint32 seed = 7;
    const auto next = [&](quint32 bound) {
        // Unsigned overflow wraps by definition, so the sequence is the same on every platform.
        // The low eight bits are dropped because they vary least in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 4000; ++round) {
        QString line = QStringLiteral("[IMPORTANT: Background process bg ");
        const quint32 count = next(9);
        for (quint32 i = 0; i < count; ++i)
            line += pieces[next(pieces.size())];
        const auto expected = plain.match(line);
        const ChatMessage candidate = message(QStringLiteral("system"), notice(line));
        const auto activity = BackgroundProcessActivity::parse(candidate);
        QVERIFY2(activity.has_value() == expected.hasMatch(), qPrintable(line));
        if (activity) {
            const QString status = expected.captured(1);
            // A question mark counts as no failure, as does a number that reads as zero.
            const bool failed = status != u"?" && status.toLongLong() != 0;
            QVERIFY2(activity->failed == failed, qPrintable(line));
        }
    }
}

void ToolActivityTest::hostileFirstLine()
{
    QString line = QStringLiteral("[IMPORTANT: Background process bg x");
    // Each round adds 13 characters and one more place where the exit code part could begin, about
    // 7,700 in all.
    while (line.size() < 100'000)
        line += QStringLiteral(" (exit code 1");
    // The first closing bracket is followed by "x" and not by a full stop, so each of those places
    // fails, and only at the far end of the line. Retrying them in every combination would take
    // far too long.
    line += QStringLiteral(")x).");
    QElapsedTimer timer;
    timer.start();
    const auto activity = BackgroundProcessActivity::parse(message(QStringLiteral("user"), notice(line)));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!activity);
}

QTEST_GUILESS_MAIN(ToolActivityTest)
#include "tst_toolactivity.moc"
