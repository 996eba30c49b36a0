// The live transcript on its own: merging one streamed event into chats of 500 to 10,000
// messages, against a merge that rebuilds the shown messages from scratch. Then two hostile
// loads: a turn whose live messages the server never confirms, against as many server messages;
// and a megabyte of events that begin, stream, seal and finish turns the server never confirms,
// with the turns and rows kept by TranscriptProjection. The conversation's republish (merge,
// regrouping and rows) is timed on the real Conversation by bench_conversation. --smoke runs the
// smallest chat only.
#include "BenchTiming.h"
#include "HostileInput.h"
#include "Smoke.h"
#include "TranscriptFixtures.h"
#include "transcript/AssistantReplyStream.h"
#include "transcript/ChatRow.h"
#include "transcript/LiveTranscript.h"
#include "transcript/TranscriptProjection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <time.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void measure(int historySize, bool quiet = false)
{
    const QList<ChatMessage> history = toolHeavyChat(historySize);
    LiveTranscript transcript;
    transcript.update(history);
    const ChatMessage user(QStringLiteral("live-user"), QStringLiteral("user"), QStringLiteral("And the tests?"), {},
        std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    const QUuid turn = transcript.begin(user);
    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("Run the suite first."));

    const auto label = [&](const char *what) {
        static QByteArray text;
        text = QByteArray(what) + ", " + QByteArray::number(historySize) + " messages";
        return text.constData();
    };
    const double merge = medianMicroseconds(201, [&] {
        stream.appendText(QStringLiteral("All 412 tests pass. "));
        transcript.stream(*stream.current(), turn);
    });
    // The same merge made from scratch: the history, the live turn and its streamed message.
    const double scratch = medianMicroseconds(11, [&] {
        stream.appendText(QStringLiteral("All 412 tests pass. "));
        LiveTranscript fresh;
        fresh.update(history);
        fresh.stream(*stream.current(), fresh.begin(user));
    });
    if (quiet)
        return;
    report(label("live merge per event"), merge);
    report(label("  from scratch (history, turn, message)"), scratch);
}

// The turns and rows of the live transcript's messages, kept by the projection from one republish
// to the next as the conversation keeps them.
struct Projected
{
    TranscriptProjection projection;

    void republish(LiveTranscript &transcript)
    {
        const qsizetype from = transcript.changedFrom();
        transcript.clearChanges();
        (void)projection.update(transcript.messages(), from, {});
    }
};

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
}

// A megabyte of events as a hostile server could send them to a chat of 2,000 messages: replies
// that never reach the server's copy, so every turn stays live (about two thousand of them), each
// streamed in small deltas, sealed into segments and finished, with a history read every 16,384
// events that adds a message and confirms nothing. Every event is merged and every 32nd
// republished, and every history read too.
void measureHostileStream()
{
    // The events first, so that making them is not timed.
    enum class Kind { begin, delta, seal, finish, historyRead };
    struct Event
    {
        Kind kind;
        ChatMessage message;
        QString text;
    };
    QRandomGenerator random(7);
    std::vector<Event> events;
    qsizetype bytes = 0;
    bool inTurn = false;
    while (bytes < hostileBytes) {
        const int kind = int(random.bounded(100));
        const qsizetype n = qsizetype(events.size());
        if (!inTurn || kind < 2) {
            events.push_back({Kind::begin,
                ChatMessage(u"u-%1"_s.arg(n), u"user"_s, u"Again %1"_s.arg(n), {}, std::nullopt, std::nullopt, false,
                    {}, std::nullopt, {}),
                {}});
            bytes += events.back().message.content.size();
            inTurn = true;
        } else if (kind < 90) {
            events.push_back({Kind::delta, {}, u"token %1 "_s.arg(random.bounded(1000))});
            bytes += events.back().text.size();
        } else if (kind < 97) {
            events.push_back({Kind::seal, {}, {}});
        } else {
            events.push_back({Kind::finish, {}, {}});
            inTurn = false;
        }
        if (n % 16384 == 16383) {
            events.push_back({Kind::historyRead,
                ChatMessage(u"s-%1"_s.arg(n), u"assistant"_s, u"unrelated"_s, {}, std::nullopt, std::nullopt, false, {},
                    std::nullopt, {}),
                {}});
        }
    }

    LiveTranscript transcript;
    QList<ChatMessage> history = toolHeavyChat(2000);
    transcript.update(history);
    Projected projected;
    projected.republish(transcript);
    const auto processorSeconds = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
    };
    QElapsedTimer timer;
    timer.start();
    const double processorStart = processorSeconds();
    std::optional<QUuid> turn;
    AssistantReplyStream stream;
    qsizetype handled = 0;
    for (const Event &event : events) {
        switch (event.kind) {
        case Kind::begin:
            turn = transcript.begin(event.message);
            stream = AssistantReplyStream();
            break;
        case Kind::delta:
            stream.appendText(event.text);
            transcript.stream(*stream.current(), *turn);
            break;
        case Kind::seal:
            if (const auto sealed = stream.seal(std::nullopt, true))
                transcript.append(*sealed, *turn);
            break;
        case Kind::finish:
            transcript.finish(*turn, std::nullopt);
            break;
        case Kind::historyRead:
            // A history read: what was left to show first, then the read, shown at once.
            projected.republish(transcript);
            history.append(event.message);
            transcript.update(history);
            projected.republish(transcript);
            break;
        }
        if (++handled % 32 == 0)
            projected.republish(transcript);
    }
    projected.republish(transcript);
    const double processor = processorSeconds() - processorStart;
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    if (projected.projection.rows() != ChatRow::project(ChatTurn::group(transcript.messages(), {})))
        qFatal("the kept rows differ from the regrouped ones");
    std::printf("hostile stream: %lld events, %lld bytes, %lld messages shown: %.3f s processor, %.3f s wall\n",
        static_cast<long long>(events.size()), static_cast<long long>(bytes),
        static_cast<long long>(transcript.messages().size()), processor, wall);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "hostile" runs the event stream alone, for a profiler.
    if (argc > 1 && qstrcmp(argv[1], "hostile") == 0) {
        measureHostileStream();
        return 0;
    }
    // The first large allocations of a process fault their pages in; a warm-up run keeps that out
    // of the figures, as it is out of a running application's republishes.
    const bool smoke = smokeRun(argc, argv);
    measure(5000, true);
    for (const int size : {500, 2000, 5000, 10000}) {
        if (smoke && size > 500)
            break;
        measure(size);
    }
    measureUnconfirmedTurn();
    measureHostileStream();
    std::printf("peak resident size of the process: %ld MB\n", peakResidentMegabytes());
    return 0;
}
