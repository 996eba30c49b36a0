#include "BackgroundProcessActivity.h"

#include "model/ChatMessage.h"

#include <QRegularExpression>

#include <charconv>

namespace {

// The first line of a notice. The atomic group is what keeps a hostile line linear: once the
// last "(exit code …" that is followed by a status has been found, no earlier one is tried. That
// changes no outcome, because the tail after it takes no ")" and so an earlier one fails as well.
// \d takes the digits of every script, as the status reader below expects.
const QRegularExpression &firstLinePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^\[IMPORTANT: Background process [A-Za-z0-9_-]+ (?>[^\r\n]+ \(exit code (-?\d+|\?))[^\r\n)]*\)\.$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A base-10 integer of ASCII digits with an optional minus sign, within 64 bits.
std::optional<qint64> exitStatus(QStringView text)
{
    QByteArray ascii;
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (error != std::errc() || end != ascii.constData() + ascii.size() || ascii.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ToolActivity> BackgroundProcessActivity::parse(const ChatMessage &message)
{
    static const QString opening = QStringLiteral("[IMPORTANT: Background process ");
    const bool marked = message.displayKind == u"process_complete";
    const bool postedRole = message.role == u"user" || message.role == u"system";
    const QStringView text = QStringView(message.content).trimmed();
    if (!marked && !(postedRole && text.startsWith(opening)))
        return std::nullopt;

    qsizetype lineEnd = 0;
    while (lineEnd < text.size() && !isLineBreak(text[lineEnd]))
        ++lineEnd;
    const QRegularExpressionMatch match = firstLinePattern().match(text.first(lineEnd));

    bool structured = false;
    if (postedRole && match.hasMatch() && text.endsWith(u']')) {
        const QString normalized = text.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        structured = normalized.contains(u"\nCommand: ") && normalized.contains(u"\nOutput:\n");
    }
    if (!marked && !structured)
        return std::nullopt;

    const std::optional<qint64> status = match.hasMatch() ? exitStatus(match.capturedView(1)) : std::nullopt;
    return ToolActivity(QStringLiteral("process:") + message.id, std::nullopt, QStringLiteral("Background process"),
        QString(), message.content, true, message.toolFailed || (status && *status != 0), JSONValue());
}
