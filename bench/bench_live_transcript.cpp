// One republish while a reply streams, as the conversation does at most every 33 ms: the live
// transcript merges the streamed message into the history, the merged messages are grouped into
// turns with the live tool activity, and the turns are projected into rows. Then one merge of a
// turn whose live messages the server never confirms, against as many server messages.
#include "BenchTiming.h"
#include "HostileInput.h"
#include "TranscriptFixtures.h"
#include "transcript/AssistantReplyStream.h"
#include "transcript/ChatRow.h"
#include "transcript/LiveTranscript.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

void measure(int historySize, bool quiet = false)
{
    LiveTranscript transcript;
    transcript.update(toolHeavyChat(historySize));
    const ChatMessage user(QStringLiteral("live-user"), QStringLiteral("user"), QStringLiteral("And the tests?"), {},
        std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    const QUuid turn = transcript.begin(user);
    const ChatTurn::LiveTools liveTools{{user.id,
        {ToolActivity(QStringLiteral("live-1"), QStringLiteral("call_live"), QStringLiteral("terminal"),
            QStringLiteral("$ ctest"), std::nullopt, false, false, JSONValue())}}};
    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("Run the suite first."));

    const auto label = [&](const char *what) {
        static QByteArray text;
        text = QByteArray(what) + ", " + QByteArray::number(historySize) + " messages";
        return text.constData();
    };
    const double merge = medianMicroseconds(101, [&] {
        stream.appendText(QStringLiteral("All 412 tests pass. "));
        transcript.stream(*stream.current(), turn);
    });
    QList<ChatTurn> turns;
    const double grouping = medianMicroseconds(101, [&] { turns = ChatTurn::group(transcript.messages(), liveTools); });
    const double projection = medianMicroseconds(101, [&] { (void)ChatRow::project(turns); });
    const double total = medianMicroseconds(101, [&] {
        stream.appendText(QStringLiteral("All 412 tests pass. "));
        transcript.stream(*stream.current(), turn);
        (void)ChatRow::project(ChatTurn::group(transcript.messages(), liveTools));
    });
    if (quiet)
        return;
    report(label("live merge (stream)"), merge);
    report(label("turn grouping"), grouping);
    report(label("row projection"), projection);
    report(label("all three"), total);
}

// Half a megabyte of settled live messages that the server does not have, and half a megabyte of
// newer server messages that copy none of them: every live message is compared with the server
// messages after the last match.
void measureUnconfirmedTurn()
{
    const auto message = [](const QString &id, const QString &content) {
        return ChatMessage(id, u"assistant"_s, content, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    };
    const QString padding(80, u'x');
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(message(u"live-user"_s, u"Go."_s));
    QList<ChatMessage> history;
    for (qsizetype bytes = 0, i = 0; bytes < hostileBytes / 2; ++i) {
        const ChatMessage live = message(u"live-%1"_s.arg(i), u"live segment %1 "_s.arg(i) + padding);
        transcript.append(live, turn);
        history.append(message(u"server-%1"_s.arg(i), u"server message %1 "_s.arg(i) + padding));
        bytes += live.content.size();
    }
    report("live merge, 1 MB of unconfirmed messages", medianMicroseconds(5, [&] { transcript.update(history); }));
    std::printf("  peak resident size of the process: %ld MB\n", peakResidentMegabytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first large allocations of a process fault their pages in; a warm-up run keeps that out
    // of the figures, as it is out of a running application's republishes.
    measure(5000, true);
    measure(1000);
    measure(5000);
    measureUnconfirmedTurn();
    return 0;
}
