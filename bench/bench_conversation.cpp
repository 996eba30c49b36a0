// A conversation over a tool-heavy chat served by voderi-sim, at 500, 2,000, 5,000 and 10,000
// messages (or as many as the argument says): the cost of one republish while a reply streams
// (the live transcript's merge, then regrouping into turns and projecting rows from the first
// changed message), and the time from submit() to the user's row being published, each beside
// the grouping of the whole chat, its anchor. --smoke runs a chat of 200 messages.
#include "BenchTiming.h"
#include "SimServer.h"
#include "Smoke.h"
#include "TranscriptFixtures.h"
#include "conversation/Conversation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char *const seed = R"({"tokens": ["bench-token"],
    "profiles": [{"name": "coder", "sessions": [{"id": "s1", "title": "Bench"}]}]})";

const char *const answers = R"({"steps":[{"event":{"type":"message.complete","payload":{"text":"Done"}}}]})";
const char *const holds = R"({"steps":[{"event":{"type":"status.update","payload":{"text":"Holding"}}},
    {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})";

template <typename Condition> void spinUntil(Condition condition)
{
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the conversation did not get there in time\n");
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void measure(int size)
{
    std::printf("--- %d messages\n", size);
    SimServer sim(SimData::fromSeed(JSONValue::parse(seed)));
    sim.listen();
    sim.data().session(u"s1"_s)->messages = storedChat(toolHeavyChat(size));
    sim.data().scenarios = JSONArray{JSONValue::parse(answers)};
    const ServerConnection connection{QUuid::createUuid(), u"bench"_s, sim.baseUrl().toString()};
    const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, u"bench-token"_s};
    const auto server = DashboardServer::create(connection, credentials);
    Conversation conversation(u"s1"_s, VoderiClient(AgentProfile(u"coder"_s, std::nullopt, std::nullopt), server),
        false, std::nullopt, false);
    conversation.startObservingSession();
    spinUntil([&] { return conversation.activity() && conversation.messages().size() >= size; });
    std::printf("chat: %lld messages, %lld turns, %lld rows\n", static_cast<long long>(conversation.messages().size()),
        static_cast<long long>(conversation.turns().size()), static_cast<long long>(conversation.rows().size()));

    {
        // A copy of the shown messages, dropped before the conversation changes them again.
        const ChunkedList<ChatMessage> shown = conversation.messages();
        report("grouping alone: ChatTurn::group", medianMicroseconds(21, [&] { (void)ChatTurn::group(shown, {}); }));
        const QList<ChatTurn> turns = ChatTurn::group(shown, {});
        report("projection alone: ChatRow::project", medianMicroseconds(21, [&] { (void)ChatRow::project(turns); }));
    }

    // submit(): the composer emptied, the live turn begun, and the chat republished with the user's
    // row, all before it returns. Each turn is then played to its end, outside the measurement.
    std::vector<double> samples;
    for (int sent = 0; sent < 21; ++sent) {
        spinUntil([&] { return !conversation.isBusy(); });
        const QString text = u"Deploy service %1"_s.arg(sent);
        conversation.setDraft(text);
        QElapsedTimer timer;
        timer.start();
        conversation.submit();
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (conversation.messages().constLast().content != text) {
            std::fprintf(stderr, "the user's row was not published\n");
            std::exit(1);
        }
    }
    std::sort(samples.begin(), samples.end());
    report("submit() to the user's row published", samples[samples.size() / 2]);

    // One republish while a reply streams: a piece of text merged into the live turn, then the
    // boundary that seals it and republishes at once.
    spinUntil([&] { return !conversation.isBusy(); });
    sim.data().scenarios = JSONArray{JSONValue::parse(holds)};
    conversation.setDraft(u"Stream a long answer"_s);
    conversation.submit();
    spinUntil([&] { return conversation.status() == u"Holding"; });
    const ServerEvent piece{u"assistant.delta"_s, uR"({"delta":"Another line of the answer."})"_s};
    const ServerEvent boundary{u"assistant.boundary"_s, u"{}"_s};
    report("one republish (merge, regroup, project)", medianMicroseconds(51, [&] {
        conversation.handle(piece);
        conversation.handle(boundary);
    }));
    std::printf("chat after the run: %lld messages\n", static_cast<long long>(conversation.messages().size()));
    conversation.cancelTask();
    server->close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        measure(smokeRun(argc, argv) ? 200 : QByteArray(argv[1]).toInt());
        return 0;
    }
    for (const int size : {500, 2000, 5000, 10000})
        measure(size);
    return 0;
}
