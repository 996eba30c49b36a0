/*
 * Checks how a flat message history becomes turns, each with an optional user message, a list of
 * activity (reasoning and tools) and the messages to show. Table tests print the turns as lines
 * through describe() and compare those. The generated tests instead hold ChatTurn::group() against
 * plain linear versions of its reasoning, tool result and live merge rules, written out here as
 * helpers. A rule that changes in the grouping therefore has to change in those helpers as well.
 */
#include "transcript/ChatTurn.h"
#include "transcript/Graphemes.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// Each record gets its own fallback string, x0, x1 and so on, so records without an id do not all
// receive the same one.
QList<ChatMessage> messages(const QByteArray &json)
{
    QList<ChatMessage> list;
    const JSONArray records = JSONValue::parse(json).array();
    for (qsizetype i = 0; i < records.size(); ++i)
        list.append(ChatMessage::fromJson(records[i], QStringLiteral("x%1").arg(i)));
    return list;
}

// Writes line breaks as a visible \n, so that each entry stays on a single line of the expected
// list.
QString visible(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n"));
}

// A missing call id or result prints as "-", which keeps a missing result ("result=-") apart from
// an empty one ("result="). F marks finished and X failed, each with "-" when not set, so "FX" is
// a finished call that failed.
QString describe(const ToolActivity &tool)
{
    QString line = QStringLiteral("  tool %1 call=%2 %3 result=%4 %5%6 input=%7")
                       .arg(tool.id, tool.callID.value_or(QStringLiteral("-")), tool.name,
                           visible(tool.result.value_or(QStringLiteral("-"))), tool.finished ? u"F" : u"-",
                           tool.failed ? u"X" : u"-", QString::fromUtf8(tool.input.toJson()));
    // Left out when empty, so rows without live tools need not mention it.
    if (!tool.preview.isEmpty())
        line += QStringLiteral(" preview=") + tool.preview;
    return line;
}

// One line per turn, activity entry and shown message.
QStringList describe(const QList<ChatTurn> &turns)
{
    QStringList lines;
    for (const ChatTurn &turn : turns) {
        // The user message shows only as the word "user" here; it belongs to the turn and is not
        // expected among its messages.
        lines.append(QStringLiteral("turn ") + turn.id + (turn.user ? QStringLiteral(" user") : QString()));
        // No expected list contains this line, so a turn whose id differs from its user message
        // fails the comparison.
        if (turn.user && turn.user->id != turn.id)
            lines.append(QStringLiteral("  (user message under another id)"));
        for (const ChatTurn::Activity &entry : turn.activity) {
            // An entry is either reasoning or a tool, so tool() may be dereferenced once
            // reasoning() is null.
            if (const ChatTurn::Reasoning *block = entry.reasoning())
                lines.append(QStringLiteral("  reasoning %1: %2").arg(block->id, visible(block->text)));
            else
                lines.append(describe(*entry.tool()));
        }
        for (const ChatMessage &message : turn.messages) {
            QString line
                = QStringLiteral("  message %1 %2: %3").arg(message.id, message.role, visible(message.content));
            for (const MessageAttachment &attachment : message.attachments)
                line += QStringLiteral(" +") + attachment.id;
            // Reasoning normally moves into the activity. This marks a message that still carries
            // its own.
            if (!message.reasoning.isEmpty())
                line += QStringLiteral(" (reasoning kept)");
            lines.append(line);
        }
    }
    return lines;
}

// Live tools made here never fail and have a null input, so a failure or an input in an expected
// line comes from the stored side.
ToolActivity live(const QString &id, std::optional<QString> callID, const QString &name, const QString &preview,
    std::optional<QString> result = std::nullopt, bool finished = false)
{
    return ToolActivity(id, std::move(callID), name, preview, std::move(result), finished, false, JSONValue());
}

// The straightforward forms of what the grouping does for reasoning blocks and tool results, and of
// the live tool merge, to hold the indexed ones against on generated input.
void appendReasoningByWalking(QList<ChatTurn::Activity> &activity, const QString &text, const QString &id)
{
    // Trimmed before comparing and storing, so " a\n" and "a" are the same block.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    for (const ChatTurn::Activity &entry : activity) {
        // The whole turn is searched, not just the last entry, and the earlier block keeps its
        // place and id.
        if (entry.reasoning() && entry.reasoning()->text == trimmed)
            return;
    }
    activity.append(ChatTurn::Activity::reasoning({id, trimmed}));
}

// Each turn as its id and activity, for messages of the user, reasoning, assistant and tool roles.
QList<std::pair<QString, QList<ChatTurn::Activity>>> groupedActivity(const QList<ChatMessage> &history)
{
    QList<std::pair<QString, QList<ChatTurn::Activity>>> turns;
    for (const ChatMessage &message : history) {
        // The first message opens a turn whatever its role, since a history may begin without a
        // question.
        if (message.role == u"user" || turns.isEmpty())
            turns.append({message.id, {}});
        // Fetched anew for each message, because appending a turn may move the lists that an older
        // reference points into.
        QList<ChatTurn::Activity> &activity = turns.last().second;
        // The field goes before the content. When both hold the same text, the block therefore
        // gets the ":reasoning" id.
        if (message.role == u"reasoning") {
            appendReasoningByWalking(activity, message.reasoning, message.id + u":reasoning"_s);
            appendReasoningByWalking(activity, message.content, message.id + u":content"_s);
        } else if (message.role == u"assistant") {
            const ChatTurn::InlineReasoning split = ChatTurn::splitInlineReasoning(message.content);
            appendReasoningByWalking(activity, message.reasoning, message.id + u":reasoning"_s);
            // The number in the id is the position in the split, not a count of blocks kept. If
            // block 0 is a duplicate, block 1 is still called ":inline:1".
            for (qsizetype i = 0; i < split.blocks.size(); ++i)
                appendReasoningByWalking(activity, split.blocks[i], message.id + u":inline:"_s + QString::number(i));
        } else if (message.role == u"tool") {
            const ToolActivity result = ToolActivity::fromToolMessage(message);
            // The check for a call id comes first because two missing ids would compare equal and
            // merge unrelated results.
            const auto stored = std::find_if(activity.begin(), activity.end(), [&](const ChatTurn::Activity &entry) {
                return result.callID && entry.tool() && entry.tool()->callID == result.callID;
            });
            // A later result for the same call takes over the place of the earlier one. Replacing
            // the whole entry is enough here because generated histories announce no tool calls
            // whose name or input would have to be carried over.
            if (stored != activity.end())
                *stored = ChatTurn::Activity::tool(result);
            else
                activity.append(ChatTurn::Activity::tool(result));
        }
    }
    return turns;
}

// Stored entries choose first, in order, each taking at most one live tool, and the live tools
// left over are appended at the end. Stored entries keep their positions throughout.
void mergeByWalking(QList<ChatTurn::Activity> &activity, const QList<ToolActivity> &live)
{
    // Collected before the merge, because merged entries can take over call ids from live tools
    // and would otherwise add to this set halfway through.
    QSet<QString> known;
    for (const ChatTurn::Activity &entry : activity) {
        if (entry.tool() && entry.tool()->callID)
            known.insert(*entry.tool()->callID);
    }
    // Holds live ids, not positions. Two live tools with the same id therefore count as used
    // together: once one is matched, the other is neither matched nor appended.
    QSet<QString> used;
    const auto firstRemaining = [&](const std::function<bool(const ToolActivity &)> &accepts) {
        for (const ToolActivity &candidate : live) {
            if (!used.contains(candidate.id) && accepts(candidate))
                return &candidate;
        }
        // The cast gives both returns the same pointer type, which the deduced return type of the
        // lambda requires.
        return static_cast<const ToolActivity *>(nullptr);
    };
    for (ChatTurn::Activity &entry : activity) {
        const ToolActivity *stored = entry.tool();
        if (!stored)
            continue;
        const ToolActivity *match = nullptr;
        // An equal call id is the surest match and is tried before the name, whatever the names
        // are.
        if (stored->callID)
            match = firstRemaining([&](const ToolActivity &c) { return c.callID == stored->callID; });
        if (!match) {
            match = firstRemaining([&](const ToolActivity &c) {
                // By name, a live tool without a call id always fits. One with a call id fits only
                // a stored entry that has none, and only if no stored entry owns that id. With k1
                // stored elsewhere, a stored "read" without an id skips a live k1 and takes k2.
                return c.name == stored->name && (!c.callID || (!stored->callID && !known.contains(*c.callID)));
            });
        }
        if (!match)
            continue;
        used.insert(match->id);
        // An empty stored result gives way to a live one, but it is kept when the live tool has
        // none, so "" does not turn into a missing result.
        const bool storedResult = stored->result && !stored->result->isEmpty();
        // The live side gives the id and the preview; the stored side wins for call id, name,
        // result and input where it has them. "Tool result" is the name of a stored result without
        // one, so it yields to the live name. A tool is finished or failed if either side says so.
        // The new value is complete before it is assigned, so reading through stored is still
        // valid.
        entry = ChatTurn::Activity::tool(ToolActivity(match->id, stored->callID ? stored->callID : match->callID,
            stored->name == u"Tool result" ? match->name : stored->name, match->preview,
            storedResult ? stored->result : (match->result ? match->result : stored->result),
            stored->finished || match->finished, stored->failed || match->failed,
            stored->input.isNull() ? match->input : stored->input));
    }
    // This loop does not add to the used set, so two unmatched live tools sharing an id are both
    // appended, in live order.
    for (const ToolActivity &candidate : live) {
        if (!used.contains(candidate.id))
            activity.append(ChatTurn::Activity::tool(candidate));
    }
}

// Returns a reference into the list, which must not be empty. Callers that pass a temporary list
// have to copy the result in the same statement.
template <typename T> const T &pick(QRandomGenerator &random, const QList<T> &choices)
{
    return choices[random.bounded(int(choices.size()))];
}

// Messages of the four roles whose texts, call ids and names repeat often.
QList<ChatMessage> generatedHistory(QRandomGenerator &random)
{
    // Chosen to collide after trimming and splitting: "a", " a\n" and "<think>a</think>c" can all
    // yield the block "a". The last text leaves its tag open.
    const QStringList texts{u""_s, u"a"_s, u" a\n"_s, u"b"_s, u"<think>a</think>c"_s,
        u"<think> b </think>\n<thinking>c</thinking>"_s, u"<think>c"_s};
    const QList<std::optional<QString>> callIDs{std::nullopt, u"c1"_s, u"c2"_s, u"c3"_s};
    QList<ChatMessage> history;
    // Up to 29 messages, or none at all. Counting down keeps the ids unique within a history.
    for (int i = int(random.bounded(30)); i > 0; --i) {
        const QString id = u"m"_s + QString::number(i);
        const QString role = pick(random, QStringList{u"user"_s, u"reasoning"_s, u"assistant"_s, u"tool"_s});
        // Messages of the other roles get no call id.
        const std::optional<QString> callID = role == u"tool" ? pick(random, callIDs) : std::nullopt;
        const std::optional<QString> name
            = random.bounded(2) ? std::optional<QString>(pick(random, QStringList{u"ls"_s, u"read"_s})) : std::nullopt;
        // C++ leaves the order of the draws within this call open. That does no harm, since the
        // expected result is computed from the very history that comes out.
        history.append(ChatMessage(id, role, pick(random, texts), pick(random, texts), name, callID,
            random.bounded(2) == 0, {}, std::nullopt, {}));
    }
    return history;
}

QList<ToolActivity> generatedLiveTools(QRandomGenerator &random)
{
    // c4 occurs in no generated history and so never matches by call id, while c3 is missing here,
    // so stored results with it must go by name or stay unmatched.
    const QList<std::optional<QString>> callIDs{std::nullopt, u"c1"_s, u"c2"_s, u"c4"_s};
    QList<ToolActivity> live;
    for (int i = int(random.bounded(12)); i > 0; --i) {
        // Up to eleven tools share eight ids, so repeated live ids occur and exercise the rule
        // about used ids.
        live.append(ToolActivity(u"L"_s + QString::number(random.bounded(8)), pick(random, callIDs),
            pick(random, QStringList{u"ls"_s, u"read"_s, u"Tool result"_s}), u"p"_s + QString::number(i),
            random.bounded(2) ? std::optional<QString>(u"r"_s) : std::nullopt, random.bounded(2) == 0, false,
            JSONValue()));
    }
    return live;
}

} // namespace

class ChatTurnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_data();
    void grouping();
    void toolArguments();
    void splitInlineReasoning_data();
    void splitInlineReasoning();
    void leadingWhitespaceOfGeneratedTexts();
    void liveToolsMerge_data();
    void liveToolsMerge();
    void liveToolsOfUnknownTurnsAreIgnored();
    void groupingOfGeneratedHistories();
    void equalityAndReasoningList();
};

void ChatTurnTest::grouping_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("turns");

    QTest::newRow("empty") << QByteArray("[]") << QStringList{};
    // Answers before the first question form a turn of their own, named after the first message
    // and without a user.
    QTest::newRow("history opens with an answer")
        << QByteArray(R"([{"id":"a1","role":"assistant","content":"Hi"},{"id":"u1","role":"user","content":"Q"}])")
        << QStringList{"turn a1", "  message a1 assistant: Hi", "turn u1 user"};
    QTest::newRow("two users in a row") << QByteArray(
        R"([{"id":"u1","role":"user","content":"a"},{"id":"u2","role":"user","content":"b"},
                         {"id":"a","role":"assistant","content":"c"}])")
                                        << QStringList{"turn u1 user", "turn u2 user", "  message a assistant: c"};
    QTest::newRow("hidden, system and unknown roles dropped") << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"h","role":"assistant","content":"secret","display_kind":"hidden"},
                         {"id":"s","role":"system","content":"You are helpful"},
                         {"id":"d","role":"developer","content":"x"}])")
                                                              << QStringList{"turn u user"};
    // The hidden question is gone before turns are formed, so the answer opens the turn and names
    // it.
    QTest::newRow("hidden user message opens no turn")
        << QByteArray(R"([{"id":"u","role":"user","content":"q","display_kind":"hidden"},
                         {"id":"a","role":"assistant","content":"r"}])")
        << QStringList{"turn a", "  message a assistant: r"};
    // Though its role is user, the notice opens no turn and becomes a finished tool entry,
    // recognised by its wording. Exit code 1 in the text marks it as failed, hence "FX".
    QTest::newRow("user notice joins the current turn")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"n","role":"user","content":"[IMPORTANT: Background process bg_1 done (exit code 1).\nCommand: x\nOutput:\ny\n]"}])")
        << QStringList{"turn u user",
               "  tool process:n call=- Background process result=[IMPORTANT: Background process bg_1 done "
               "(exit code 1).\\nCommand: x\\nOutput:\\ny\\n] FX input=null"};
    // Here display_kind alone marks the notice. Its text names no exit code, so it counts as
    // finished but not failed.
    QTest::newRow("notice first opens a turn without user")
        << QByteArray(R"([{"id":"n","role":"tool","display_kind":"process_complete","content":"done"},
                         {"id":"a","role":"assistant","content":"ok"}])")
        << QStringList{"turn n", "  tool process:n call=- Background process result=done F- input=null",
               "  message a assistant: ok"};
    // Both messages are shown despite roles that are otherwise dropped or turned into tools. Their
    // text is not split, so the think block stays in the content and the reasoning stays on the
    // message instead of moving to the activity.
    QTest::newRow("incoming hand-off of any role shown unchanged")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"s","role":"system","content":"Message from agent 'scout': found <think>x</think>","reasoning":"r"},
                         {"id":"b","role":"tool","display_kind":"async_delegation_complete","content":"all done"}])")
        << QStringList{"turn u user",
               "  message s system: Message from agent 'scout': found <think>x</think> (reasoning kept)",
               "  message b tool: all done"};
    // The hand-off takes the place of the question and is not listed a second time as a shown
    // message.
    QTest::newRow("user hand-off still opens a turn")
        << QByteArray(R"([{"id":"u","role":"user","content":"Message from agent 'a': hi"}])")
        << QStringList{"turn u user"};
    // The three roles are treated alike. In r the trimmed content repeats the field, and in s the
    // field repeats r, so each of them adds only one block.
    QTest::newRow("reasoning roles") << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"r","role":"thinking","content":" same ","reasoning":"same"},
                         {"id":"s","role":"analysis","content":"other","reasoning":"same"},
                         {"id":"t","role":"reasoning","content":"","reasoning":"third"}])")
                                     << QStringList{"turn u user", "  reasoning r:reasoning: same",
                                            "  reasoning s:content: other", "  reasoning t:reasoning: third"};
    // The turn remains although its message has nothing left to show.
    QTest::newRow("only a think block") << QByteArray(
        R"([{"id":"m","role":"assistant","content":"<think>plan</think>"}])")
                                        << QStringList{"turn m", "  reasoning m:inline:0: plan"};
    // Both sources give "plan" once trimmed, and the field is read first, so the inline block is
    // the one dropped.
    QTest::newRow("reasoning field first")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"<think>plan</think>","reasoning":"  plan\n"}])")
        << QStringList{"turn m", "  reasoning m:reasoning: plan"};
    QTest::newRow("two think blocks then the answer")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"<think>a</think> \n <thinking>b</thinking>Answer"}])")
        << QStringList{
               "turn m", "  reasoning m:inline:0: a", "  reasoning m:inline:1: b", "  message m assistant: Answer"};
    // The text so far could still become a think tag, so it is held back instead of appearing as
    // an answer.
    QTest::newRow("opening tag still arriving")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"  <thin"}])") << QStringList{"turn m"};
    // Without a closing tag the rest of the message is reasoning, which lets thoughts show up
    // while they still stream in.
    QTest::newRow("unclosed think block")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"<think>step one\nstep"}])")
        << QStringList{"turn m", "  reasoning m:inline:0: step one\\nstep"};
    // Only blocks at the start of a message are split off; a tag further on is part of the answer.
    QTest::newRow("think block after text stays")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"Hello <think>x</think>"}])")
        << QStringList{"turn m", "  message m assistant: Hello <think>x</think>"};
    // Duplicates are looked for across the whole turn, so the block in b adds nothing to the one
    // from a.
    QTest::newRow("same reasoning across messages of a turn")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"a","role":"assistant","content":"one","reasoning":"why"},
                         {"id":"b","role":"assistant","content":"<think> why </think>two"}])")
        << QStringList{"turn u user", "  reasoning a:reasoning: why", "  message a assistant: one",
               "  message b assistant: two"};
    // The directives leave the text and become attachments. The first names a path that is already
    // attached and is not added twice.
    QTest::newRow("media directives only")
        << QByteArray(R"([{"id":"m","role":"assistant","content":"MEDIA: /tmp/a.png\nMEDIA: /tmp/b.pdf",
                          "attachments":[{"path":"/tmp/a.png"}]}])")
        << QStringList{"turn m", "  message m assistant:  +/tmp/a.png +/tmp/b.pdf"};
    QTest::newRow("blank answer not shown")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},{"id":"m","role":"assistant","content":" \n "}])")
        << QStringList{"turn u user"};
    // The announced call gives c1 its name and input, and "second" replaces "first" in the same
    // place. A result for an unknown call keeps its call id as the entry id and is named "Tool
    // result"; a result without a call id goes by its message id.
    QTest::newRow("tool results") << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"a","role":"assistant","content":"","tool_calls":[{"id":"c1","function":{"name":"ls","arguments":"{\"path\":\"/\"}"}}]},
                         {"id":"t1","role":"tool","tool_call_id":"c1","content":"first"},
                         {"id":"t2","role":"tool","tool_call_id":"zz","content":"unknown call"},
                         {"id":"t3","role":"tool","name":"grep","content":"no call id"},
                         {"id":"t4","role":"tool","tool_call_id":"c1","tool_name":"ls","content":"second","is_error":true}])")
                                  << QStringList{"turn u user",
                                         "  tool c1 call=c1 ls result=second FX input={\"path\":\"/\"}",
                                         "  tool zz call=zz Tool result result=unknown call F- input=null",
                                         "  tool t3 call=- grep result=no call id F- input=null"};
    // Results are matched within one turn only. The repeated call id starts a new entry and the
    // earlier turn keeps "one".
    QTest::newRow("result in a later turn is appended there")
        << QByteArray(R"([{"id":"u1","role":"user","content":"q"},
                         {"id":"t1","role":"tool","tool_call_id":"c","content":"one"},
                         {"id":"u2","role":"user","content":"again"},
                         {"id":"t2","role":"tool","tool_call_id":"c","content":"two"}])")
        << QStringList{"turn u1 user", "  tool c call=c Tool result result=one F- input=null", "turn u2 user",
               "  tool c call=c Tool result result=two F- input=null"};
}

void ChatTurnTest::grouping()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, turns);
    // A live tool for a turn id that no row uses goes along with every case, so each row also
    // shows that such tools leave no trace.
    const ChatTurn::LiveTools liveTools{{QStringLiteral("nowhere"), {live(QStringLiteral("l"), {}, u"x"_s, {})}}};
    QCOMPARE(describe(ChatTurn::group(messages(json), liveTools)), turns);
}

void ChatTurnTest::toolArguments()
{
    // The calls sit in a hidden message, which is not shown itself but still supplies the
    // arguments for the results that follow.
    const QList<ChatMessage> history = messages(R"([
        {"id":"u","role":"user","content":"q"},
        {"id":"h","role":"assistant","display_kind":"hidden","tool_calls":[
            {"id":"text","function":{"arguments":"not json"}},
            {"id":"object","function":{"arguments":{"k":[1]}}},
            {"id":"scalar","function":{"arguments":"42"}},
            {"id":"none","function":{"name":"x"}},
            {"id":"nofunction"},
            {"id":5,"function":{"arguments":"{}"}},
            {"id":"again","function":{"arguments":"1"}},
            {"id":"again","function":{"arguments":"2"}}]},
        {"role":"tool","tool_call_id":"text"},
        {"role":"tool","tool_call_id":"object"},
        {"role":"tool","tool_call_id":"scalar"},
        {"role":"tool","tool_call_id":"none"},
        {"role":"tool","tool_call_id":"nofunction"},
        {"role":"tool","tool_call_id":"again"}])");
    const QList<ChatTurn> turns = ChatTurn::group(history, {});
    QCOMPARE(turns.size(), 1);
    QStringList inputs;
    // The history has no reasoning, so each entry is a tool and tool() can be dereferenced.
    for (const ChatTurn::Activity &entry : turns[0].activity)
        inputs.append(QString::fromUtf8(entry.tool()->input.toJson()));
    // A string of arguments is parsed as JSON and kept as a string if that fails, while an object
    // is taken as it is. Missing arguments or a missing function give null. For the call id
    // announced twice the later arguments win, so "2" and not "1".
    QCOMPARE(inputs, (QStringList{"\"not json\"", "{\"k\":[1]}", "42", "null", "null", "2"}));
}

void ChatTurnTest::splitInlineReasoning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QStringList>("blocks");
    // White space is removed at the front only; the two trailing spaces stay.
    QTest::newRow("no tags") << "  plain  "
                             << "plain  " << QStringList{};
    // Blocks come back untrimmed. Trimming them is left to the grouping, which needs it for
    // finding duplicates.
    QTest::newRow("untrimmed block") << "<think> a </think>\n rest"
                                     << "rest" << QStringList{" a "};
    QTest::newRow("thinking pair") << "<thinking>x</thinking>y"
                                   << "y" << QStringList{"x"};
    // The other closing tag does not end the block, so it runs to the end of the text as an
    // unclosed one.
    QTest::newRow("pairs do not mix") << "<think>x</thinking>y"
                                      << "" << QStringList{"x</thinking>y"};
    QTest::newRow("tag case matters") << "<THINK>x</THINK>"
                                      << "<THINK>x</THINK>" << QStringList{};
    // This can no longer become <think>, but it can still become <thinking>, so it is held back.
    QTest::newRow("partial opening tag") << "<thinki"
                                         << "" << QStringList{};
    QTest::newRow("lone bracket") << "<"
                                  << "" << QStringList{};
    // "<b" begins neither tag, so the text is shown at once.
    QTest::newRow("other tag") << "<b>bold</b>"
                               << "<b>bold</b>" << QStringList{};
    // A tag may also be incomplete after a finished block, and it is held back there as well.
    QTest::newRow("partial tag after a block") << "<think>a</think><th"
                                               << "" << QStringList{"a"};
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
    // A space together with the marks on it is one character and is skipped whole. Skipping just
    // the space would leave a mark in front of the tag and hide the block.
    QTest::newRow("white space carrying combining marks")
        << u" \u0301\u0302\n <think>a</think> \u0301b"_s << "b" << QStringList{"a"};
    // A mark does not attach to a line break. It stands alone as the first visible character, so
    // only the break is removed and the tag no longer leads the text.
    QTest::newRow("mark after a line break is no white space")
        << u"\n\u0301<think>a</think>"_s << u"\u0301<think>a</think>"_s << QStringList{};
    // A closing line break after the last block is dropped too, so nothing remains to be shown.
    QTest::newRow("blocks on lines of their own") << "<think>a</think>\n<think>b</think>\r\n<think>c</think>\n"
                                                  << "" << QStringList{"a", "b", "c"};
}

void ChatTurnTest::leadingWhitespaceOfGeneratedTexts()
{
    // Held against a boundary finder over the whole text; long runs of marks cross the windows.
    const QStringList pieces{u" "_s, u"\n"_s, u"\r"_s, u"\r\n"_s, u"\t"_s, u"\u3000"_s, u"\u00A0"_s, u"\u0301"_s,
        u"\u200D"_s, u"a"_s, u"😀"_s, u"\U0001F3FB"_s, u"\U0001F1E9\U0001F1EA"_s, QString(20, QChar(0x0301))};
    // The fixed seed makes a failing round repeat on the next run.
    QRandomGenerator random(31);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = int(random.bounded(40)); i > 0; --i)
            text += pick(random, pieces);
        qsizetype expected = 0;
        if (!text.isEmpty() && text.front().isSpace()) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            // The first code unit decides whether a character is white space, and then the whole
            // character is skipped. A space with two combining marks moves the position from 0 to
            // 3.
            while (expected < text.size() && text[expected].isSpace()) {
                // The position is below the text size here, so there is a next boundary to find.
                finder.setPosition(expected);
                expected = finder.toNextBoundary();
            }
        }
        QCOMPARE(afterLeadingWhitespace(text), expected);
    }
}

void ChatTurnTest::splitInlineReasoning()
{
    QFETCH(QString, text);
    QFETCH(QString, remaining);
    QFETCH(QStringList, blocks);
    // Compares the text left over and the blocks together.
    QCOMPARE(ChatTurn::splitInlineReasoning(text), (ChatTurn::InlineReasoning{remaining, blocks}));
}

void ChatTurnTest::liveToolsMerge_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<ToolActivity>>("liveTools");
    QTest::addColumn<QStringList>("turns");

    // The stored result has no name, so it becomes "Tool result" and shows whether a live tool can
    // supply a better one. Several rows below share it.
    const QByteArray storedResult = R"([{"id":"u","role":"user","content":"q"},
        {"id":"t","role":"tool","tool_call_id":"c1","content":"stored"}])";
    // The live tool gives id, name and preview, while the stored result wins over "live". F comes
    // from the stored side, as the live tool is unfinished.
    QTest::newRow("same call id") << storedResult
                                  << QList<ToolActivity>{live(u"L1"_s, u"c1"_s, u"terminal"_s, u"$ ls"_s, u"live"_s)}
                                  << QStringList{"turn u user",
                                         "  tool L1 call=c1 terminal result=stored F- input=null preview=$ ls"};
    // An empty stored result counts as nothing to show, yet its presence still marks the call as
    // finished.
    QTest::newRow("empty stored result gives way")
        << QByteArray(
               R"([{"id":"u","role":"user","content":"q"},{"id":"t","role":"tool","tool_call_id":"c1","content":""}])")
        << QList<ToolActivity>{live(u"L1"_s, u"c1"_s, u"terminal"_s, {}, u"live"_s)}
        << QStringList{"turn u user", "  tool L1 call=c1 terminal result=live F- input=null"};
    // The call ids differ and so do the names, so both entries stay, the live one last.
    QTest::newRow("unmatched live activity appended")
        << storedResult << QList<ToolActivity>{live(u"L2"_s, u"c2"_s, u"search"_s, u"…"_s)}
        << QStringList{"turn u user", "  tool c1 call=c1 Tool result result=stored F- input=null",
               "  tool L2 call=c2 search result=- -- input=null preview=…"};
    // L1 goes to the first entry by call id. The second has no call id and takes L2 by name,
    // adopting k2 because no stored entry owns that id.
    QTest::newRow("no call id: first of the same name, unknown call ids only")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"a","role":"tool","tool_call_id":"k1","name":"read","content":"r1"},
                         {"id":"b","role":"tool","name":"read","content":"r2"}])")
        << QList<ToolActivity>{live(u"L1"_s, u"k1"_s, u"read"_s, u"p1"_s), live(u"L2"_s, u"k2"_s, u"read"_s, u"p2"_s)}
        << QStringList{"turn u user", "  tool L1 call=k1 read result=r1 F- input=null preview=p1",
               "  tool L2 call=k2 read result=r2 F- input=null preview=p2"};
    // The first entry uses up L1, so the second keeps its own id and gets no preview.
    QTest::newRow("two stored entries never share a live one")
        << QByteArray(R"([{"id":"u","role":"user","content":"q"},
                         {"id":"a","role":"tool","name":"read","content":"r1"},
                         {"id":"b","role":"tool","name":"read","content":"r2"}])")
        << QList<ToolActivity>{live(u"L1"_s, {}, u"read"_s, u"p1"_s)}
        << QStringList{"turn u user", "  tool L1 call=- read result=r1 F- input=null preview=p1",
               "  tool b call=- read result=r2 F- input=null"};
    // The names are equal, but both sides carry call ids and these differ, so they are separate
    // calls.
    QTest::newRow("stored call id does not take a live one by name")
        << storedResult << QList<ToolActivity>{live(u"L3"_s, u"c9"_s, u"Tool result"_s, {})}
        << QStringList{"turn u user", "  tool c1 call=c1 Tool result result=stored F- input=null",
               "  tool L3 call=c9 Tool result result=- -- input=null"};
    // A missing call id on the live side does not contradict the stored one, and c1 is kept. The
    // record has no content, which gives an empty result and not a missing one, so "result=" is
    // expected.
    QTest::newRow("live without call id joins a stored call by name") << QByteArray(
        R"([{"id":"u","role":"user","content":"q"},{"id":"t","role":"tool","tool_call_id":"c1","tool_name":"ls"}])")
                                                                      << QList<ToolActivity>{live(
                                                                             u"L4"_s, {}, u"ls"_s, u"p"_s, {}, true)}
                                                                      << QStringList{"turn u user",
                                                                             "  tool L4 call=c1 ls result= F- "
                                                                             "input=null preview=p"};
}

void ChatTurnTest::liveToolsMerge()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<ToolActivity>, liveTools);
    QFETCH(QStringList, turns);
    // The live tools belong to turn "u", so the question in each row has to carry that id.
    QCOMPARE(describe(ChatTurn::group(messages(json), {{QStringLiteral("u"), liveTools}})), turns);
}

void ChatTurnTest::liveToolsOfUnknownTurnsAreIgnored()
{
    // Live tools alone do not create a turn.
    QVERIFY(ChatTurn::group({}, {{QStringLiteral("u"), {live(u"L"_s, {}, u"x"_s, {})}}}).isEmpty());
    // The turn exists but under another id, so it must not receive the tool.
    const auto turns = ChatTurn::group(messages(R"([{"id":"u","role":"user","content":"q"}])"),
        {{QStringLiteral("other"), {live(u"L"_s, {}, u"x"_s, {})}}});
    QVERIFY(turns.first().activity.isEmpty());
}

void ChatTurnTest::groupingOfGeneratedHistories()
{
    // Fixed, so that the same histories come up in each run of a build.
    QRandomGenerator random(17);
    for (int round = 0; round < 500; ++round) {
        const QList<ChatMessage> history = generatedHistory(random);
        const auto expected = groupedActivity(history);
        const QList<ChatTurn> stored = ChatTurn::group(history, {});
        // Checked before the loop, as a failure here returns and keeps the indexing below in
        // range.
        QCOMPARE(stored.size(), expected.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored[i].id, expected[i].first);
            QCOMPARE(stored[i].activity, expected[i].second);
        }
        // The merge part needs a turn to attach the live tools to.
        if (stored.isEmpty())
            continue;
        const QList<ToolActivity> live = generatedLiveTools(random);
        // A copy, since the walking merge changes its list in place. Only the first turn gets live
        // tools.
        QList<ChatTurn::Activity> merged = stored[0].activity;
        mergeByWalking(merged, live);
        // Groups the history again from the start, so the merge is tested as part of the grouping
        // and not on turns already built.
        QCOMPARE(ChatTurn::group(history, {{stored[0].id, live}})[0].activity, merged);
    }
}

void ChatTurnTest::equalityAndReasoningList()
{
    const QList<ChatMessage> history = messages(R"([{"id":"u","role":"user","content":"q"},
        {"id":"a","role":"assistant","content":"<think>x</think>y","reasoning":"r","tool_calls":[{"id":"c"}]},
        {"id":"t","role":"tool","tool_call_id":"c","content":"out"}])");
    const QList<ChatTurn> turns = ChatTurn::group(history, {});
    QCOMPARE(turns, ChatTurn::group(history, {}));
    // The reasoning field comes before the inline block, and the ids tell which of the two a block
    // came from.
    QCOMPARE(turns[0].reasoning(), (QList<ChatTurn::Reasoning>{{u"a:reasoning"_s, u"r"_s}, {u"a:inline:0"_s, u"x"_s}}));
    // The prefix names the kind of entry, so a tool and a reasoning block with the same inner id
    // stay distinct.
    QCOMPARE(turns[0].activity[0].id(), QStringLiteral("reasoning:a:reasoning"));
    // Index 2, because the two reasoning blocks of the message come before its tool call.
    QCOMPARE(turns[0].activity[2].id(), QStringLiteral("tool:c"));
    const QList<ChatTurn> withLive
        = ChatTurn::group(history, {{QStringLiteral("u"), {live(u"L"_s, u"c"_s, u"x"_s, u"p"_s)}}});
    QVERIFY(!(withLive == turns));
    // The merged entry goes by the live id, so its id changes from "tool:c" to "tool:L" although
    // it is still the same call.
    QCOMPARE(withLive[0].activity[2].id(), QStringLiteral("tool:L"));
}

QTEST_GUILESS_MAIN(ChatTurnTest)
#include "tst_chatturn.moc"
