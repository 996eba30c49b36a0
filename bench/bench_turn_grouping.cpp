// Grouping a 2,000-message tool-heavy chat into turns, as the conversation does on every
// republish (at most every 33 ms while a reply streams), and reading and grouping replies of about
// a megabyte shaped to cost the most.
#include "BenchTiming.h"
#include "HostileInput.h"
#include "TranscriptFixtures.h"
#include "transcript/ChatTurn.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

constexpr int hostileRuns = 5;

const ChatMessage &userMessage()
{
    static const ChatMessage user(
        u"u"_s, u"user"_s, u"Go."_s, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    return user;
}

// One turn: the user's message, then the reply's messages.
QList<ChatMessage> turnOf(const QList<ChatMessage> &reply)
{
    return QList<ChatMessage>{userMessage()} + reply;
}

void measureHostileReplies()
{
    const auto record = [](const char *role, const QString &id, const QString &content) {
        return JSONObject{{u"id"_s, id}, {u"role"_s, QString::fromLatin1(role)}, {u"content"_s, content}};
    };

    const QList<ChatMessage> thinking = turnOf({ChatMessage(u"a"_s, u"assistant"_s,
        numberedText(u"<think>step #</think>\n"_s), {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {})});
    report("group, 1 MB reply of think blocks",
        medianMicroseconds(hostileRuns, [&] { (void)ChatTurn::group(thinking, {}); }));

    const QList<ChatMessage> reasoning = turnOf(
        hostileMessages([&](qsizetype i) { return record("reasoning", u"r%1"_s.arg(i), u"step %1"_s.arg(i)); }));
    report("group, 1 MB of reasoning messages",
        medianMicroseconds(hostileRuns, [&] { (void)ChatTurn::group(reasoning, {}); }));

    QList<ChatMessage> results = turnOf(hostileMessages([&](qsizetype i) {
        JSONObject result = record("tool", u"t%1"_s.arg(i), u"ok"_s);
        result.insert(u"tool_call_id"_s, u"call_%1"_s.arg(i));
        return result;
    }));
    report("group, 1 MB of tool results", medianMicroseconds(hostileRuns, [&] { (void)ChatTurn::group(results, {}); }));

    // As many live activities as stored results, none continuing one: each stored entry looks
    // through all of them.
    QList<ToolActivity> live;
    for (qsizetype i = 0; i < results.size(); ++i) {
        live.append(ToolActivity(
            u"live-%1"_s.arg(i), u"live_%1"_s.arg(i), u"terminal"_s, {}, std::nullopt, false, false, JSONValue()));
    }
    const ChatTurn::LiveTools liveTools{{userMessage().id, live}};
    report("group, 1 MB of tool results with as many live",
        medianMicroseconds(hostileRuns, [&] { (void)ChatTurn::group(results, liveTools); }));

    const JSONValue attachments = recordWithList(u"attachments"_s, [](qsizetype i) {
        return JSONObject{{u"path"_s, u"/files/%1.txt"_s.arg(i)}};
    });
    report("read, 1 MB message listing attachments",
        medianMicroseconds(hostileRuns, [&] { (void)ChatMessage::fromJson(attachments, u"m"_s); }));

    const JSONValue parts = recordWithList(u"content"_s, [](qsizetype i) {
        return JSONObject{{u"type"_s, u"reasoning"_s}, {u"text"_s, u"part %1"_s.arg(i)}};
    });
    report("read, 1 MB message of reasoning parts",
        medianMicroseconds(hostileRuns, [&] { (void)ChatMessage::fromJson(parts, u"m"_s); }));
    // Every input above is still held: an upper bound of what one of them costs.
    std::printf("  peak resident size of the process: %ld MB\n", peakResidentMegabytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Fault the allocator's pages in first, as a running application has.
    (void)ChatTurn::group(toolHeavyChat(5000), {});
    const QList<ChatMessage> chat = toolHeavyChat(2000);
    const ChatTurn::LiveTools liveTools{{chat.constLast().id,
        {ToolActivity(QStringLiteral("live-1"), QStringLiteral("call_live"), QStringLiteral("terminal"),
            QStringLiteral("$ make"), std::nullopt, false, false, JSONValue())}}};

    const QList<ChatTurn> turns = ChatTurn::group(chat, liveTools);
    std::printf(
        "chat: %lld messages, %lld turns\n", static_cast<long long>(chat.size()), static_cast<long long>(turns.size()));

    report("ChatTurn::group, 2,000 messages", medianMicroseconds(51, [&] { (void)ChatTurn::group(chat, liveTools); }));
    report("ChatMessage::latestPreview, 2,000 messages",
        medianMicroseconds(51, [&] { (void)ChatMessage::latestPreview(chat); }));
    measureHostileReplies();
    return 0;
}
