// Hostile single lines of 100 KB through the hand-off recognition, the notice recogniser and the
// reference readers, against the plain backtracking form of the sender-line pattern; then a
// megabyte of file reference lines and a hand-off call whose arguments nest deep. --smoke gives the
// backtracking pattern a tenth of the line, which takes it a hundredth of the time.
#include "BenchTiming.h"
#include "HostileInput.h"
#include "Smoke.h"
#include "model/ChatMessage.h"
#include "transcript/AgentHandoff.h"
#include "transcript/BackgroundProcessActivity.h"
#include "transcript/ToolActivity.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Times the hand-off, notice and attachment parsers on generated text that nearly matches again
// and again, so that a pattern which rescans the line for each candidate shows up as slow. Here a
// head is followed by whole copies of a unit until the text has at least 100,000 characters, then
// by a tail that completes or spoils the match; the unit must not be empty, or the loop would not
// end. main gives each text to one parser and reports the median time, discarding the parsed
// result. The megabyte inputs run last, so the peak memory printed there covers the whole run.
QString repeated(const QString &head, const QString &unit, const QString &tail)
{
    QString text = head;
    while (text.size() < 100'000)
        text += unit;
    return text + tail;
}

void measureMegabyteInputs()
{
    const QString fileLines = numberedText(u"@file:/tmp/#.txt\n"_s);
    report("file references, 1 MB of @file: lines",
        medianMicroseconds(5, [&] { (void)MessageAttachment::extractReferences(fileLines); }));

    // Arrays nested 1,000 deep, side by side: each level of each adds an indented line.
    const QByteArray nest = QByteArray(1000, '[') + QByteArray(1000, ']');
    // Each further copy adds 2,001 bytes, comma included. The outer brackets join the copies into
    // one array, which makes the deepest level 1,001.
    QByteArray arguments = "[" + nest;
    while (arguments.size() < hostileBytes)
        arguments += "," + nest;
    arguments += "]";
    const ToolActivity call(
        u"h"_s, u"call_h"_s, u"message_agent"_s, {}, std::nullopt, true, false, JSONValue::parse(arguments));
    qsizetype detailSize = 0;
    // The call must be one that tool() recognises, since its result is dereferenced. The size is
    // kept for the line printed below.
    report("hand-off, 1 MB of arguments nested 1,000 deep",
        medianMicroseconds(5, [&] { detailSize = AgentHandoff::tool(call)->detail().size(); }));
    std::printf("  detail: %lld characters; peak resident size of the process: %ld MB\n",
        static_cast<long long>(detailSize), peakResidentMegabytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // About 25,000 ids open and none closes on the line. In the plain pattern below, each " (@" is
    // a place to end the name, and the id then runs to the line break, so the work grows with the
    // square of the length.
    const QString unclosedIDs
        = repeated(QString::fromUtf8("Message from 🤖 a"), QStringLiteral(" (@b"), QStringLiteral("\n):"));
    // Here the ids do close, but no colon follows, so a candidate fails only at its last step.
    const QString closedWithoutColon
        = repeated(QString::fromUtf8("Message from 🤖 a"), QStringLiteral(" (@b (@c)"), QStringLiteral("\n):"));
    const QString longAgentName
        = repeated(QStringLiteral("[Message from agent '"), QStringLiteral("x"), QStringLiteral("\n'"));
    // The one sender line that is complete: a very long name, then an id, a colon and text.
    const QString longSender
        = repeated(QString::fromUtf8("Message from 🤖 "), QStringLiteral("x"), QStringLiteral(" (@id): hello"));

    report("hand-off, 100 KB of unclosed ids",
        medianMicroseconds(21, [&] { (void)AgentHandoff::message(unclosedIDs, std::nullopt); }));
    report("hand-off, 100 KB of ids without colon",
        medianMicroseconds(21, [&] { (void)AgentHandoff::message(closedWithoutColon, std::nullopt); }));
    report("hand-off, 100 KB agent name",
        medianMicroseconds(21, [&] { (void)AgentHandoff::message(longAgentName, std::nullopt); }));
    report("hand-off, 100 KB sender name (matches)",
        medianMicroseconds(21, [&] { (void)AgentHandoff::message(longSender, std::nullopt); }));

    const QString noticeLine = repeated(
        QStringLiteral("[IMPORTANT: Background process bg x"), QStringLiteral(" (exit code 1"), QStringLiteral(")x)."));
    // The lines after the first have the form of an ordinary notice, so the strain lies in the
    // first line alone.
    const ChatMessage notice(QStringLiteral("n"), QStringLiteral("user"),
        noticeLine + QStringLiteral("\nCommand: x\nOutput:\ny\n]"), {}, std::nullopt, std::nullopt, false, {},
        std::nullopt, {});
    report("background notice, 100 KB first line",
        medianMicroseconds(21, [&] { (void)BackgroundProcessActivity::parse(notice); }));

    // Two texts of 100 KB each: image notes whose bracket never closes, then file references whose
    // quote is still open at the line break.
    const QString references = repeated({}, QStringLiteral("[Image attached at: x"), {})
        + repeated(QStringLiteral("\n"), QStringLiteral("@file:\"x y\n"), QStringLiteral("\" y"));
    report("message references, 200 KB hostile text",
        medianMicroseconds(21, [&] { (void)MessageAttachment::extractReferences(references); }));
    const QString media = repeated(QStringLiteral("MEDIA: /a.png"), QStringLiteral(" "), QStringLiteral("x"));
    report("MEDIA directives, 100 KB line",
        medianMicroseconds(21, [&] { (void)MessageAttachment::mediaAttachments(media); }));

    // For comparison: the sender-line pattern in its plain lazy, backtracking form.
    static const QRegularExpression plain(QString::fromUtf8(R"(^Message from 🤖 (.+?) \(@([^\r\n)]+)\):\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString plainInput = smokeRun(argc, argv) ? unclosedIDs.first(10'000) : unclosedIDs;
    const QByteArray plainLabel
        = "plain backtracking pattern, " + QByteArray::number(plainInput.size() / 1000) + " KB unclosed ids";
    // A single sample, because this form is the slow one.
    report(plainLabel.constData(), medianMicroseconds(1, [&] { (void)plain.match(plainInput); }));
    measureMegabyteInputs();
    return 0;
}
