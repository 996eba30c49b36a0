/*
 * Groups a chat's flat message list into turns in one forward pass, then folds live tool activity
 * into them. group() collects the arguments of all calls first, because a tool message gets its
 * input from the call recorded in another message. groupRange() then adds each message it keeps to
 * the open turn's messages, activity or both. A per-turn set of reasoning texts and an index by
 * call id keep repeats from adding entries. mergeLiveTools() runs last, as it matches against the
 * stored entries.
 */
#include "ChatTurn.h"

#include "AgentHandoff.h"
#include "BackgroundProcessActivity.h"
#include "Graphemes.h"

#include "errors/JsonError.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

bool isReasoningRole(const QString &role)
{
    return role == u"reasoning" || role == u"thinking" || role == u"analysis";
}

// groupRange() treats a role accepted here that is neither reasoning nor "assistant" as a tool
// result, so a new role needs its own branch there.
bool isAgentSideRole(const QString &role)
{
    return role == u"assistant" || role == u"tool" || isReasoningRole(role);
}

// The arguments of every tool call of the chat by call id.
QHash<QString, JSONValue> callArguments(const ChunkedList<ChatMessage> &messages)
{
    QHash<QString, JSONValue> arguments;
    for (const ChatMessage &message : messages) {
        // insert() overwrites, so the later of two calls with one id wins. The list is a temporary
        // of this loop, so its values can be moved out.
        for (auto &[id, value] : ChatTurn::toolCallArguments(message))
            arguments.insert(id, std::move(value));
    }
    return arguments;
}

} // namespace

QString ChatTurn::Activity::id() const
{
    if (const Reasoning *block = reasoning())
        return QStringLiteral("reasoning:") + block->id;
    // With no reasoning block the variant holds a tool activity, so the pointer is not null.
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

QList<std::pair<QString, JSONValue>> ChatTurn::toolCallArguments(const ChatMessage &message)
{
    QList<std::pair<QString, JSONValue>> arguments;
    for (const JSONValue &call : message.toolCalls) {
        const auto id = call[u"id"].string();
        // Results look their arguments up by id alone, so a call without a string id has no use
        // here.
        if (!id)
            continue;
        const JSONValue &function = call[u"function"];
        JSONValue value;
        if (function.isObject() && function.object().contains(u"arguments")) {
            value = function[u"arguments"];
            // The text {"path":"a"} becomes an object. The text "ls -l" makes parse() throw before
            // the assignment, so the value stays that string.
            if (const auto text = value.string()) {
                try {
                    value = JSONValue::parse(text->toUtf8());
                } catch (const JsonError &) {
                    // Not JSON: the text itself stands for the arguments.
                }
            }
        }
        arguments.append({*id, std::move(value)});
    }
    return arguments;
}

QList<ChatTurn> ChatTurn::group(const ChunkedList<ChatMessage> &messages, const LiveTools &liveTools)
{
    // The lookup below hands out pointers into this hash, so it has to stay alive and unchanged
    // until groupRange() returns.
    const QHash<QString, JSONValue> arguments = callArguments(messages);
    QList<qsizetype> openedAt;
    QList<ChatTurn> turns = groupRange(
        messages, 0, messages.size(),
        [&](const QString &callID) {
            const auto found = arguments.constFind(callID);
            return found == arguments.cend() ? nullptr : &*found;
        },
        openedAt);
    // A turn without live activity gets an empty list, for which the merge returns at once.
    for (ChatTurn &turn : turns)
        turn.mergeLiveTools(liveTools.value(turn.id));
    return turns;
}

QList<ChatTurn> ChatTurn::groupRange(const ChunkedList<ChatMessage> &messages, qsizetype begin, qsizetype end,
    const ArgumentsLookup &arguments, QList<qsizetype> &openedAt)
{
    // Per turn, the texts of its reasoning blocks and the activity position of the first tool
    // entry of each call id: each message costs a lookup, not a walk through the turn's activity.
    struct Index
    {
        QSet<QString> reasoningTexts;
        QHash<QString, qsizetype> toolByCallID;
    };
    // `turns` and `indexes` run in parallel, and their last elements belong to the open turn. Only
    // openTurn() adds to them and to `openedAt`, which keeps the three in step.
    QList<ChatTurn> turns;
    QList<Index> indexes;
    qsizetype index = begin;
    const auto openTurn = [&](const QString &id, std::optional<ChatMessage> user) {
        turns.append(ChatTurn(id, std::move(user)));
        indexes.append(Index());
        openedAt.append(index);
    };
    // An agent message that comes before the first user message of the range opens a turn without
    // a user, under its own id.
    const auto ensureTurn = [&](const ChatMessage &message) {
        if (turns.isEmpty())
            openTurn(message.id, std::nullopt);
    };
    const auto appendReasoning = [&](const QString &text, const QString &id) {
        turns.last().appendReasoning(text, id, indexes.last().reasoningTexts);
    };
    const auto appendTool = [&](ToolActivity tool) {
        QList<Activity> &activity = turns.last().activity;
        QHash<QString, qsizetype> &toolByCallID = indexes.last().toolByCallID;
        // Only the first entry of a call id is indexed. The position is taken before the append,
        // when the size is still the index the new entry will get.
        if (tool.callID && !toolByCallID.contains(*tool.callID))
            toolByCallID.insert(*tool.callID, activity.size());
        activity.append(Activity::tool(std::move(tool)));
    };

    // Both advance in the loop header, so that each `continue` keeps the iterator and the position
    // recorded by openTurn() on the same message.
    for (auto next = messages.iteratorAt(begin); index < end; ++index, ++next) {
        const ChatMessage &message = *next;
        if (message.displayKind == u"hidden")
            continue;
        // Comes before the role checks: a message read as a process notice joins the open turn as
        // a tool entry, whatever its role.
        if (auto notice = BackgroundProcessActivity::parse(message)) {
            ensureTurn(message);
            appendTool(std::move(*notice));
            continue;
        }
        if (message.role == u"user") {
            openTurn(message.id, message);
            continue;
        }
        // Comes after the user check, so a message with the user role still opens a turn. Others
        // are kept whole, without splitting off inline reasoning.
        if (AgentHandoff::message(message.content, message.displayKind)) {
            ensureTurn(message);
            turns.last().messages.append(message);
            continue;
        }
        // Other roles, such as "system", add nothing and open no turn.
        if (!isAgentSideRole(message.role))
            continue;
        ensureTurn(message);

        // The content of these roles is reasoning too. The id suffixes keep the two blocks of one
        // message apart; if their texts are equal, only the first stays.
        if (isReasoningRole(message.role)) {
            appendReasoning(message.reasoning, message.id + u":reasoning"_s);
            appendReasoning(message.content, message.id + u":content"_s);
        } else if (message.role == u"assistant") {
            const InlineReasoning split = splitInlineReasoning(message.content);
            // Goes in before the inline blocks, so an inline block that repeats this text is the
            // one dropped. For message "7" with the content "<think>a</think><think>b</think>c",
            // the inline ids are "7:inline:0" and "7:inline:1", and "c" is the reply. A dropped
            // block still uses up its number.
            appendReasoning(message.reasoning, message.id + u":reasoning"_s);
            Index &index = indexes.last();
            index.reasoningTexts.reserve(index.reasoningTexts.size() + split.blocks.size());
            turns.last().activity.reserve(turns.last().activity.size() + split.blocks.size());
            const QString inlinePrefix = message.id + u":inline:"_s;
            for (qsizetype i = 0; i < split.blocks.size(); ++i)
                appendReasoning(split.blocks[i], inlinePrefix + QString::number(i));
            if (std::optional<ChatMessage> shown = shownReply(message, split.text))
                turns.last().messages.append(std::move(*shown));
        } else {
            ToolActivity result = ToolActivity::fromToolMessage(message);
            if (result.callID) {
                // The recorded arguments replace the input read from the message; without a
                // recorded call that input stays.
                if (const JSONValue *recorded = arguments(*result.callID))
                    result.input = *recorded;
                // A further result of the same call replaces the entry in place. The index covers
                // this turn only, so a call id stored in an earlier turn gets a new entry here.
                const auto stored = indexes.last().toolByCallID.constFind(*result.callID);
                if (stored != indexes.last().toolByCallID.cend()) {
                    // The entry keeps its place and its call id, so the index stays true.
                    turns.last().activity[*stored] = Activity::tool(std::move(result));
                    continue;
                }
            }
            appendTool(std::move(result));
        }
    }
    return turns;
}

std::optional<ChatMessage> ChatTurn::shownReply(const ChatMessage &message, const QString &text)
{
    const MessageAttachment::Extraction media = MessageAttachment::mediaAttachments(text);
    // The copy keeps the message's id and its own attachments. Its reasoning is cleared because
    // groupRange() has already put it into the activity.
    ChatMessage shown = message;
    shown.content = media.text;
    shown.reasoning.clear();
    QSet<QString> ownIDs;
    for (const MessageAttachment &attachment : message.attachments)
        ownIDs.insert(attachment.id);
    // Media already attached to the message under the same id is not added again.
    for (const MessageAttachment &attachment : media.attachments) {
        if (!ownIDs.contains(attachment.id))
            shown.attachments.append(attachment);
    }
    // Tool calls don't count as something to show: a reply that only makes calls gives no message.
    if (shown.content.isEmpty() && shown.attachments.isEmpty())
        return std::nullopt;
    return shown;
}

void ChatTurn::appendReasoning(const QString &text, const QString &id)
{
    // For callers without a set of shown texts: it is gathered anew, at the cost of a walk through
    // the activity.
    QSet<QString> shownTexts;
    for (const Activity &entry : std::as_const(activity)) {
        if (const Reasoning *block = entry.reasoning())
            shownTexts.insert(block->text);
    }
    appendReasoning(text, id, shownTexts);
}

void ChatTurn::appendReasoning(const QString &text, const QString &id, QSet<QString> &shownTexts)
{
    // Texts are compared trimmed, so " plan\n" and "plan" are the same block, even under different
    // ids. The set and the activity grow together, which keeps the set true for the next call.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || shownTexts.contains(trimmed))
        return;
    shownTexts.insert(trimmed);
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
    // Each pass takes one closed block off the front. The loop ends at the first text that is no
    // opening tag, or at a block left open.
    while (true) {
        rest = rest.sliced(afterLeadingWhitespace(rest));
        const auto tag = std::find_if(
            std::begin(tags), std::end(tags), [&](const auto &pair) { return rest.startsWith(pair.first); });
        if (tag == std::end(tags)) {
            // A rest of "<thi" can still grow into a tag, so the text stays empty for now. "<b"
            // starts neither tag and is shown.
            const bool partialTag = !rest.isEmpty()
                && (QStringView(tags[0].first).startsWith(rest) || QStringView(tags[1].first).startsWith(rest));
            // Equal sizes mean that nothing was cut from the front, so the original string is
            // shared instead of copied. "  hi" loses its leading spaces and gives "hi".
            if (!partialTag)
                result.text = rest.size() == text.size() ? text : rest.toString();
            return result;
        }
        const QStringView inside = rest.sliced(tag->first.size());
        const qsizetype closing = inside.indexOf(tag->second);
        // Without a closing tag everything after the opening one is reasoning, and no reply text
        // is left.
        if (closing < 0) {
            result.blocks.append(inside.toString());
            return result;
        }
        // In "<think>a</think> b" the closing tag is at 1 of `inside`, so the block is "a", and
        // the rest starts at 1 + 8 = 9 with " b".
        result.blocks.append(inside.first(closing).toString());
        rest = inside.sliced(closing + tag->second.size());
    }
}

namespace {

// The live activities that one rule of the merge accepts, in the live list's order. The next one
// not yet used is found by a cursor that only moves forward, since the used set only grows.
class LiveCandidates
{
public:
    void add(qsizetype position) { m_positions.append(position); }

    // Does not mark the result as used; the caller does. An activity can be listed under several
    // rules, so all of them check the same set. The positions and the returned pointer refer to
    // `live`, which must be the list they were added from.
    const ToolActivity *firstUnused(const QList<ToolActivity> &live, const QSet<QString> &used)
    {
        while (m_next < m_positions.size() && used.contains(live[m_positions[m_next]].id))
            ++m_next;
        return m_next < m_positions.size() ? &live[m_positions[m_next]] : nullptr;
    }

private:
    QList<qsizetype> m_positions;
    qsizetype m_next = 0;
};

} // namespace

void ChatTurn::mergeLiveTools(const QList<ToolActivity> &live)
{
    if (live.isEmpty())
        return;
    // Call ids that stored entries have. A live activity with one of these is kept out of the name
    // match, so an entry without a call id can't take it from the entry it belongs to.
    QSet<QString> known;
    for (const Activity &entry : std::as_const(activity)) {
        const ToolActivity *tool = entry.tool();
        if (tool && tool->callID)
            known.insert(*tool->callID);
    }
    // By call id; by name for a stored entry with a call id (live ones without); by name for one
    // without (live ones without a call id or with one no stored entry has).
    QHash<QString, LiveCandidates> byCallID;
    QHash<QString, LiveCandidates> byNameWithoutCallID;
    QHash<QString, LiveCandidates> byNameWithUnknownCallID;
    // One activity can be listed twice: without a call id it is in both name tables, and with an
    // unknown one it is in the first and the last table.
    for (qsizetype i = 0; i < live.size(); ++i) {
        const ToolActivity &candidate = live[i];
        if (candidate.callID)
            byCallID[*candidate.callID].add(i);
        if (!candidate.callID)
            byNameWithoutCallID[candidate.name].add(i);
        if (!candidate.callID || !known.contains(*candidate.callID))
            byNameWithUnknownCallID[candidate.name].add(i);
    }
    QSet<QString> used;
    const auto firstUnused = [&](QHash<QString, LiveCandidates> &candidates, const QString &key) {
        const auto found = candidates.find(key);
        return found == candidates.end() ? nullptr : found->firstUnused(live, used);
    };

    for (Activity &entry : activity) {
        const ToolActivity *stored = entry.tool();
        if (!stored)
            continue;
        const ToolActivity *match = nullptr;
        if (stored->callID)
            match = firstUnused(byCallID, *stored->callID);
        // The name is only a fallback. A stored "read" with call id "c1" takes a live "read"
        // without a call id if no unused live activity has "c1", but not one with call id "c2".
        if (!match)
            match = firstUnused(stored->callID ? byNameWithoutCallID : byNameWithUnknownCallID, stored->name);
        if (!match)
            continue;
        // Keeps a later entry from taking the same activity, and the last loop from appending it.
        used.insert(match->id);
        // An empty stored result counts as missing, so a live result takes its place if there is
        // one.
        const bool storedResult = stored->result && !stored->result->isEmpty();
        // The id and the preview come from the live activity, while stored values win elsewhere if
        // present. The flags are joined, so a call finished on either side is finished. `stored`
        // points into `entry`, so the new activity is built in full before the assignment replaces
        // it.
        entry = Activity::tool(ToolActivity(match->id, stored->callID ? stored->callID : match->callID,
            stored->name == u"Tool result" ? match->name : stored->name, match->preview,
            storedResult ? stored->result : (match->result ? match->result : stored->result),
            stored->finished || match->finished, stored->failed || match->failed,
            stored->input.isNull() ? match->input : stored->input));
    }
    // Appending waits until the loop over the activity is done, as growing the list would
    // invalidate its iterators. The activities left over keep their live order.
    for (const ToolActivity &candidate : live) {
        if (!used.contains(candidate.id))
            activity.append(Activity::tool(candidate));
    }
}
