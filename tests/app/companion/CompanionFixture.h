#pragma once

#include "JsonEdit.h"
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimFixture.h"
#include "SimGatewayRestart.h"
#include "TestClock.h"
#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "defaults/MemoryUserDefaults.h"
#include "text/UuidText.h"

#include <memory>

// A companion model of one connection to a voderi-sim with the companion plugin, on in-memory
// defaults and the test clock.
struct CompanionFixture
{
    SimFixture sim;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    QUuid connectionID = QUuid::createUuid();
    std::shared_ptr<DashboardServer> client;
    std::unique_ptr<BotAppearanceStore> appearances;
    std::unique_ptr<CompanionModel> companion;

    CompanionFixture()
    {
        DashboardServer::Options options;
        options.clock = clock;
        client = DashboardServer::create(sim.connection(), SimFixture::tokenCredentials(), options);
        rebuild();
    }

    ~CompanionFixture()
    {
        companion.reset();
        client->close();
        drainEvents();
    }

    // A new model on the same defaults, as after a restart of the application.
    void rebuild(bool persist = true)
    {
        companion.reset();
        appearances = std::make_unique<BotAppearanceStore>(connectionID, defaults, persist);
        companion = std::make_unique<CompanionModel>(connectionID, client, appearances.get(), defaults, persist);
    }

    SimCompanion &plugin() { return sim.sim->companion(); }
    SimServer &server() { return *sim.sim; }

    QString key(const QString &suffix) const { return QStringLiteral("companion.") + uuidText(connectionID) + suffix; }

    int requests(QByteArrayView method, QByteArrayView path) const { return sim.sim->requestCount(method, path); }

    // The capabilities the simulator serves, with the member at the path set, or removed.
    void editCapabilities(const QString &path, std::optional<JSONValue> value)
    {
        plugin().capabilities() = withMember(plugin().capabilities(), path, value);
    }

    // Runs the task to its end, letting the test clock's time pass a second at a time while it
    // sleeps.
    template <typename T> T runOnClock(QCoro::Task<T> task)
    {
        StartedTask<T> started(std::move(task));
        while (!started.isDone()) {
            if (clock->pendingSleepCount() > 0)
                clock->advance(std::chrono::seconds(1));
            else
                detail::waitForEvents();
        }
        return started.result();
    }
};
