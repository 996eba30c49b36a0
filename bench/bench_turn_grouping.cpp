// Grouping a 2,000-message tool-heavy chat into turns, as the conversation does on every
// republish (at most every 33 ms while a reply streams).
#include "BenchTiming.h"
#include "TranscriptFixtures.h"
#include "transcript/ChatTurn.h"

#include <QCoreApplication>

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
    return 0;
}
