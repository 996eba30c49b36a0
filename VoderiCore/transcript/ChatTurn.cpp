#include "ChatTurn.h"

#include "AgentHandoff.h"
#include "BackgroundProcessActivity.h"
#include "Graphemes.h"

#include "errors/JsonError.h"

#include <QSet>

namespace {

bool isReasoningRole(const QString &role)
{
    return role == u"reasoning" || role == u"thinking" || role == u"analysis";
}

bool isAgentSideRole(const QString &role)
{
    return role == u"assistant" || role == u"tool" || isReasoningRole(role);
}

// The arguments of every tool call of the chat by call id; text arguments are read as JSON when
// they are JSON and kept as text otherwise.
QHash<QString, JSONValue> callArguments(const QList<ChatMessage> &messages)
{
    QHash<QString, JSONValue> arguments;
    for (const ChatMessage &message : messages) {
        for (const JSONValue &call : message.toolCalls) {
            const auto id = call[u"id"].string();
            if (!id)
                continue;
            const JSONValue &function = call[u"function"];
            JSONValue value;
            if (function.isObject() && function.object().contains(u"arguments")) {
                value = function[u"arguments"];
                if (const auto text = value.string()) {
                    try {
                        value = JSONValue::parse(text->toUtf8());
                    } catch (const JsonError &) {
                        // Not JSON: the text itself stands for the arguments.
                    }
                }
            }
            arguments.insert(*id, value);
        }
    }
    return arguments;
}

} // namespace

QString ChatTurn::Activity::id() const
{
    if (const Reasoning *block = reasoning())
        return QStringLiteral("reasoning:") + block->id;
    return QStringLiteral("tool:") + tool()->id;
}

ChatTurn::ChatTurn(QString id, std::optional<ChatMessage> user)
    : id(std::move(id))
    , user(std::move(user))
{ }

QList<ChatTurn::Reasoning> ChatTurn::reasoning() const
{
    QList<Reasoning> blocks;
    for (const Activity &entry : activity) {
        if (const Reasoning *block = entry.reasoning())
            blocks.append(*block);
    }
    return blocks;
}

QList<ChatTurn> ChatTurn::group(const QList<ChatMessage> &messages, const LiveTools &liveTools)
{
    const QHash<QString, JSONValue> arguments = callArguments(messages);
    QList<ChatTurn> turns;
    const auto lastTurn = [&](const ChatMessage &message) -> ChatTurn & {
        if (turns.isEmpty())
            turns.append(ChatTurn(message.id, std::nullopt));
        return turns.last();
    };

    for (const ChatMessage &message : messages) {
        if (message.displayKind == u"hidden")
            continue;
        if (auto notice = BackgroundProcessActivity::parse(message)) {
            lastTurn(message).activity.append(Activity::tool(std::move(*notice)));
            continue;
        }
        if (message.role == u"user") {
            turns.append(ChatTurn(message.id, message));
            continue;
        }
        if (AgentHandoff::message(message.content, message.displayKind)) {
            lastTurn(message).messages.append(message);
            continue;
        }
        if (!isAgentSideRole(message.role))
            continue;
        ChatTurn &turn = lastTurn(message);

        if (isReasoningRole(message.role)) {
            turn.appendReasoning(message.reasoning, message.id + QStringLiteral(":reasoning"));
            turn.appendReasoning(message.content, message.id + QStringLiteral(":content"));
        } else if (message.role == u"assistant") {
            const InlineReasoning split = splitInlineReasoning(message.content);
            turn.appendReasoning(message.reasoning, message.id + QStringLiteral(":reasoning"));
            for (qsizetype i = 0; i < split.blocks.size(); ++i)
                turn.appendReasoning(split.blocks[i], message.id + QStringLiteral(":inline:") + QString::number(i));
            const MessageAttachment::Extraction media = MessageAttachment::mediaAttachments(split.text);
            ChatMessage shown = message;
            shown.content = media.text;
            shown.reasoning.clear();
            for (const MessageAttachment &attachment : media.attachments) {
                const bool own = std::any_of(message.attachments.cbegin(), message.attachments.cend(),
                    [&](const MessageAttachment &other) { return other.id == attachment.id; });
                if (!own)
                    shown.attachments.append(attachment);
            }
            if (!shown.content.isEmpty() || !shown.attachments.isEmpty())
                turn.messages.append(std::move(shown));
        } else {
            ToolActivity result = ToolActivity::fromToolMessage(message);
            if (result.callID) {
                const auto recorded = arguments.constFind(*result.callID);
                if (recorded != arguments.cend())
                    result.input = *recorded;
                const auto stored
                    = std::find_if(turn.activity.begin(), turn.activity.end(), [&](const Activity &entry) {
                          const ToolActivity *tool = entry.tool();
                          return tool && tool->callID == result.callID;
                      });
                if (stored != turn.activity.end()) {
                    *stored = Activity::tool(std::move(result));
                    continue;
                }
            }
            turn.activity.append(Activity::tool(std::move(result)));
        }
    }

    for (ChatTurn &turn : turns)
        turn.mergeLiveTools(liveTools.value(turn.id));
    return turns;
}

void ChatTurn::appendReasoning(const QString &text, const QString &id)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    for (const Activity &entry : activity) {
        const Reasoning *block = entry.reasoning();
        if (block && block->text == trimmed)
            return;
    }
    activity.append(Activity::reasoning({id, trimmed}));
}

ChatTurn::InlineReasoning ChatTurn::splitInlineReasoning(const QString &text)
{
    static const std::pair<QString, QString> tags[] = {
        {QStringLiteral("<think>"), QStringLiteral("</think>")},
        {QStringLiteral("<thinking>"), QStringLiteral("</thinking>")},
    };
    InlineReasoning result;
    QStringView rest(text);
    while (true) {
        rest = rest.sliced(afterLeadingWhitespace(rest));
        const auto tag = std::find_if(
            std::begin(tags), std::end(tags), [&](const auto &pair) { return rest.startsWith(pair.first); });
        if (tag == std::end(tags)) {
            const bool partialTag = !rest.isEmpty()
                && (QStringView(tags[0].first).startsWith(rest) || QStringView(tags[1].first).startsWith(rest));
            if (!partialTag)
                result.text = rest.size() == text.size() ? text : rest.toString();
            return result;
        }
        const QStringView inside = rest.sliced(tag->first.size());
        const qsizetype closing = inside.indexOf(tag->second);
        if (closing < 0) {
            result.blocks.append(inside.toString());
            return result;
        }
        result.blocks.append(inside.first(closing).toString());
        rest = inside.sliced(closing + tag->second.size());
    }
}

void ChatTurn::mergeLiveTools(const QList<ToolActivity> &live)
{
    QSet<QString> known;
    for (const Activity &entry : activity) {
        const ToolActivity *tool = entry.tool();
        if (tool && tool->callID)
            known.insert(*tool->callID);
    }
    QSet<QString> used;
    const auto firstRemaining = [&](auto &&accepts) -> const ToolActivity * {
        for (const ToolActivity &candidate : live) {
            if (!used.contains(candidate.id) && accepts(candidate))
                return &candidate;
        }
        return nullptr;
    };

    for (Activity &entry : activity) {
        const ToolActivity *stored = entry.tool();
        if (!stored || live.isEmpty())
            continue;
        const ToolActivity *match = nullptr;
        if (stored->callID)
            match = firstRemaining([&](const ToolActivity &candidate) { return candidate.callID == stored->callID; });
        if (!match) {
            match = firstRemaining([&](const ToolActivity &candidate) {
                if (candidate.name != stored->name)
                    return false;
                if (!candidate.callID)
                    return true;
                return !stored->callID && !known.contains(*candidate.callID);
            });
        }
        if (!match)
            continue;
        used.insert(match->id);
        const bool storedResult = stored->result && !stored->result->isEmpty();
        entry = Activity::tool(ToolActivity(match->id, stored->callID ? stored->callID : match->callID,
            stored->name == u"Tool result" ? match->name : stored->name, match->preview,
            storedResult ? stored->result : (match->result ? match->result : stored->result),
            stored->finished || match->finished, stored->failed || match->failed,
            stored->input.isNull() ? match->input : stored->input));
    }
    for (const ToolActivity &candidate : live) {
        if (!used.contains(candidate.id))
            activity.append(Activity::tool(candidate));
    }
}
