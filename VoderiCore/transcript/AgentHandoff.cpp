#include "AgentHandoff.h"

#include "Graphemes.h"
#include "ToolActivity.h"

#include "errors/JsonError.h"
#include "text/LineTerminator.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

struct Sender
{
    QString name;
    std::optional<QString> id;
};

// "Message from 🤖 <name> (@<id>):" at the start of the text, any letter case. The name is the
// shortest run (at least one character, within the first line) after which " (@" follows with an
// id of one or more characters other than ")", CR and LF, closed by "):". Scanned by hand rather
// than by a lazy pattern: every " (@" inside an id that fails ends at the same ")" (or line end)
// and fails too, so the scan jumps past it and stays linear on hostile lines.
std::optional<Sender> emojiSender(QStringView text)
{
    static const QString opening = QStringLiteral("Message from \U0001F916 ");
    if (!text.startsWith(opening, Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype nameStart = opening.size();
    qsizetype lineEnd = nameStart;
    while (lineEnd < text.size() && !isLineTerminator(text[lineEnd]))
        ++lineEnd;
    qsizetype from = nameStart + 1;
    qsizetype opener;
    while ((opener = text.indexOf(u" (@", from)) >= 0 && opener < lineEnd) {
        const qsizetype idStart = opener + 3;
        qsizetype stop = idStart;
        while (stop < text.size() && text[stop] != u')' && text[stop] != u'\r' && text[stop] != u'\n')
            ++stop;
        if (stop == text.size() || text[stop] != u')')
            return std::nullopt;
        if (stop > idStart && stop + 1 < text.size() && text[stop + 1] == u':')
            return Sender{
                text.sliced(nameStart, opener - nameStart).toString(), text.sliced(idStart, stop - idStart).toString()};
        from = stop + 1;
    }
    return std::nullopt;
}

std::optional<Sender> agentSender(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[?Message from agent ['"]([^'"\r\n]+)['"]\]?:?\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || !match.hasCaptured(1))
        return std::nullopt;
    const QString name = match.captured(1);
    return Sender{name, name};
}

// Writes until the text passes the limit, then stops: only the part that will be shown is built.
void writePretty(QByteArray &out, const JSONValue &value, int depth, qsizetype limit)
{
    if (out.size() > limit)
        return;
    const auto indent = [&](int level) { out.append(qsizetype(2) * level, ' '); };
    if (value.isObject() && !value.object().isEmpty()) {
        out.append("{\n");
        bool first = true;
        for (const auto &member : value.object()) {
            if (out.size() > limit)
                return;
            if (!first)
                out.append(",\n");
            first = false;
            indent(depth + 1);
            out.append(JSONValue(member.key).toJson());
            out.append(" : ");
            writePretty(out, member.value, depth + 1, limit);
        }
        out.append('\n');
        indent(depth);
        out.append('}');
    } else if (value.isArray() && !value.array().isEmpty()) {
        out.append("[\n");
        bool first = true;
        for (const JSONValue &element : value.array()) {
            if (out.size() > limit)
                return;
            if (!first)
                out.append(",\n");
            first = false;
            indent(depth + 1);
            writePretty(out, element, depth + 1, limit);
        }
        out.append('\n');
        indent(depth);
        out.append(']');
    } else {
        out.append(value.toJson());
    }
}

// Indented by two spaces, keys in order, slashes as they are; cut after the limit. Nothing for a
// value that JSON cannot hold.
std::optional<QString> prettyJson(const JSONValue &value, qsizetype limit)
{
    QByteArray out;
    try {
        writePretty(out, value, 0, limit);
    } catch (const JsonError &) {
        return std::nullopt;
    }
    if (out.size() <= limit)
        return QString::fromUtf8(out);
    // Before the character that crosses the limit.
    qsizetype cut = limit;
    while (cut > 0 && (uchar(out[cut]) & 0xC0) == 0x80)
        --cut;
    out.truncate(cut);
    return QString::fromUtf8(out) + u"…"_s;
}

} // namespace

AgentHandoff::AgentHandoff(std::optional<QString> senderName, std::optional<QString> senderID,
    std::optional<QString> recipient, std::optional<QString> recipientID, QString detail, bool isOutgoing)
    : m_senderName(std::move(senderName))
    , m_senderID(std::move(senderID))
    , m_recipient(std::move(recipient))
    , m_recipientID(std::move(recipientID))
    , m_detail(std::move(detail))
    , m_isOutgoing(isOutgoing)
{ }

std::optional<AgentHandoff> AgentHandoff::message(const QString &text, const std::optional<QString> &displayKind)
{
    if (displayKind == u"async_delegation_complete")
        return AgentHandoff(QStringLiteral("Background agents"), std::nullopt, std::nullopt, std::nullopt, text, false);

    const QStringView trimmed = QStringView(text).sliced(afterLeadingWhitespace(text));
    // Most messages fail on their first character, before any grapheme or case work.
    if (trimmed.isEmpty() || (trimmed.front() != u'm' && trimmed.front() != u'M' && trimmed.front() != u'['))
        return std::nullopt;
    const QString prefix = leadingGraphemes(trimmed, 24).toString().toLower();
    if (!prefix.startsWith(u"message from ") && !prefix.startsWith(u"[message from "))
        return std::nullopt;

    auto sender = emojiSender(trimmed);
    if (!sender)
        sender = agentSender(trimmed);
    if (!sender)
        return std::nullopt;
    return AgentHandoff(sender->name, sender->id, std::nullopt, std::nullopt, text, false);
}

std::optional<AgentHandoff> AgentHandoff::tool(const ToolActivity &activity)
{
    if (!activity.isHandoff())
        return std::nullopt;
    const bool messageAgent = activity.name == u"message_agent";

    std::optional<QString> recipient = activity.input[u"target"].string();
    const std::optional<QString> recipientID = recipient;
    if (!recipient) {
        const qsizetype tasks = activity.input[u"tasks"].array().size();
        if (messageAgent)
            recipient = QStringLiteral("Agent");
        else if (tasks >= 2)
            recipient = QStringLiteral("%1 agents").arg(tasks);
        else
            recipient = QStringLiteral("Subagent");
    }

    QStringList parts;
    if (!activity.input.isNull()) {
        if (auto json = prettyJson(activity.input, maxShownArgumentsBytes))
            parts.append(std::move(*json));
    }
    if (!activity.preview.isEmpty())
        parts.append(activity.preview);
    if (activity.result && !activity.result->isEmpty())
        parts.append(*activity.result);
    return AgentHandoff(std::nullopt, std::nullopt, std::move(recipient), recipientID, parts.join(u"\n\n"), true);
}
