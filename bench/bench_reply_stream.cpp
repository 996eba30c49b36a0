// One reply streamed from voderi-sim over loopback through VoderiClient::stream: how many events
// per second the client decodes and delivers from one gateway, and how many round trips lie
// between calling stream() and "run.started". The simulator runs on a thread of its own, so that
// the time is the client's. --smoke streams fewer events, once for each batch.
#include "SimServer.h"
#include "SimThread.h"
#include "Smoke.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

const char *const seed = R"({"tokens": ["bench-token"], "users": [{"username": "ann", "password": "pw"}],
    "profiles": [{"name": "coder", "sessions": [{"id": "s1", "title": "Bench"}]}]})";

// voderi-sim listening on a thread of its own (everything that touches it runs there); its
// address.
QUrl listen(SimThread &simThread)
{
    return simThread.with([](SimServer &sim) {
        sim.listen();
        return sim.baseUrl();
    });
}

struct Ending
{
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Ending> ending)
{
    try {
        co_await task;
    } catch (...) {
        ending->error = std::current_exception();
    }
    ending->done = true;
}

void runToEnd(QCoro::Task<void> task)
{
    const auto ending = std::make_shared<Ending>();
    auto watcher = watch(std::move(task), ending);
    while (!ending->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (ending->error)
        std::rethrow_exception(ending->error);
}

// What one call delivered and when; `onStarted` runs when "run.started" arrives.
struct Delivery
{
    QElapsedTimer clock;
    qint64 startedAt = -1;
    qint64 lastAt = 0;
    qint64 deltas = 0;
    qint64 events = 0;
    std::function<void()> onStarted;
};

QCoro::Task<void> deliver(std::shared_ptr<Delivery> delivery, ServerEvent event)
{
    if (event.name == u"run.started") {
        delivery->startedAt = delivery->clock.nsecsElapsed();
        if (delivery->onStarted)
            delivery->onStarted();
    } else {
        ++delivery->events;
        delivery->deltas += event.name == u"assistant.delta";
        delivery->lastAt = delivery->clock.nsecsElapsed();
    }
    co_return;
}

void stream(const VoderiClient &client, const std::shared_ptr<Delivery> &delivery)
{
    delivery->clock.start();
    runToEnd(client.stream(QStringLiteral("s1"), QStringLiteral("Hi"), {}, std::nullopt,
        [delivery](ServerEvent event) { return deliver(delivery, std::move(event)); }));
}

VoderiClient clientOf(const QUrl &server, const ServerCredentials &credentials)
{
    const ServerConnection connection{QUuid::createUuid(), QStringLiteral("bench"), server.toString()};
    return VoderiClient(AgentProfile(QStringLiteral("coder"), std::nullopt, std::nullopt),
        DashboardServer::create(connection, credentials));
}

// (a) Events per second from "run.started" to the last event, for several lines per frame: the
// median of `runs` replies of `deltaCount` deltas each.
void eventsPerSecond(qint64 deltaCount, int runs)
{
    for (const qint64 batch : {1, 10, 100, 1000}) {
        SimThread simThread(SimData::fromSeed(JSONValue::parse(seed)));
        const QUrl server = listen(simThread);
        const JSONValue scenario = JSONObject{{"steps",
            JSONArray{JSONObject{{"repeat", deltaCount}, {"batch", batch},
                          {"event", JSONObject{{"type", "message.delta"}, {"payload", JSONObject{{"text", "tok "}}}}}},
                JSONObject{
                    {"event", JSONObject{{"type", "message.complete"}, {"payload", JSONObject{{"text", "done"}}}}}}}}};
        simThread.with([&](SimServer &sim) { sim.data().scenarios = JSONArray{scenario}; });
        const VoderiClient client = clientOf(
            server, ServerCredentials{ServerCredentials::Method::token, {}, {}, QStringLiteral("bench-token")});
        std::vector<double> rates;
        for (int run = 0; run < runs; ++run) {
            const auto delivery = std::make_shared<Delivery>();
            stream(client, delivery);
            if (delivery->deltas != deltaCount)
                qFatal("%lld deltas delivered", static_cast<long long>(delivery->deltas));
            rates.push_back(double(delivery->events) * 1e9 / double(delivery->lastAt - delivery->startedAt));
        }
        std::sort(rates.begin(), rates.end());
        std::printf("%lld lines per frame: %10.0f events/s (median of %d; %lld events each)\n",
            static_cast<long long>(batch), rates[rates.size() / 2], runs, static_cast<long long>(deltaCount + 1));
    }
}

// Every HTTP request the simulator received and every gateway request on connections from
// `firstConnection` on, in order.
QStringList roundTrips(SimServer &sim, qsizetype firstConnection)
{
    QStringList trips;
    for (const HttpRequest &request : sim.requests())
        trips.append(QString::fromLatin1(request.method + ' ' + request.path));
    const auto &connections = sim.gateway().connections();
    for (qsizetype i = firstConnection; i < connections.size(); ++i) {
        for (const JSONValue &message : connections[i]->messages()) {
            if (const auto method = message[u"method"].string(); method && !message[u"id"].isNull())
                trips.append(QStringLiteral("gateway ") + *method);
        }
    }
    return trips;
}

// (b) Round trips from stream() to "run.started" on a fresh server, then for a second message.
void roundTripsToStart(const char *credentialsName, const ServerCredentials &credentials)
{
    SimThread simThread(SimData::fromSeed(JSONValue::parse(seed)));
    const QUrl server = listen(simThread);
    simThread.with([](SimServer &sim) {
        sim.data().scenarios = JSONArray{
            JSONObject{{"steps", JSONArray{JSONObject{{"event", JSONObject{{"type", "message.complete"}}}}}}}};
    });
    const VoderiClient client = clientOf(server, credentials);
    for (const char *message : {"first message", "second message"}) {
        qsizetype firstConnection = 0;
        simThread.with([&](SimServer &sim) {
            sim.clearRequests();
            firstConnection = sim.gateway().connections().size();
        });
        QStringList trips;
        const auto delivery = std::make_shared<Delivery>();
        delivery->onStarted
            = [&] { simThread.with([&](SimServer &sim) { trips = roundTrips(sim, firstConnection); }); };
        stream(client, delivery);
        std::printf("%s, %s: %lld round trips to run.started\n", credentialsName, message,
            static_cast<long long>(trips.size()));
        for (const QString &trip : std::as_const(trips))
            std::printf("    %s\n", qPrintable(trip));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = smokeRun(argc, argv);
    eventsPerSecond(smoke ? 2000 : 100'000, smoke ? 1 : 5);
    roundTripsToStart(
        "token", ServerCredentials{ServerCredentials::Method::token, {}, {}, QStringLiteral("bench-token")});
    roundTripsToStart("password",
        ServerCredentials{ServerCredentials::Method::password, QStringLiteral("ann"), QStringLiteral("pw"), {}});
    return 0;
}
