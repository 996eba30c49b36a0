// The companion lifecycle loop against voderi-sim on the test clock: the push refresh, then a
// companion pass at once and 10 s after each pass ends, while a real server's window is shown
// and active; a new run when the server, the scene's activity or the push token changes; nothing
// in preview mode.
#include "AppFixture.h"
#include "RunTask.h"
#include "lifecycle/CompanionLifecycle.h"
#include "model/ServerWorkspace.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray capabilitiesPath = "/api/plugins/vellastrom/capabilities";

int capabilityReads(const SimFixture &sim)
{
    return sim.sim->requestCount("GET", capabilitiesPath);
}

// A loop over the application model on the test clock that counts its push refreshes.
struct LoopFixture
{
    AppFixture &app;
    int pushRefreshes = 0;
    std::unique_ptr<CompanionLifecycle> lifecycle = std::make_unique<CompanionLifecycle>();

    explicit LoopFixture(AppFixture &app)
        : app(app)
    {
        lifecycle->setClock(app.clock);
        lifecycle->setPushRefresh([this]() -> QCoro::Task<void> {
            ++pushRefreshes;
            co_return;
        });
        lifecycle->setModel(app.model.get());
    }

    // Waits until the running pass has ended and the loop sleeps.
    bool sleeping() const
    {
        return spinUntil([&] { return app.clock->pendingSleepCount() == 1; });
    }
};

} // namespace

class CompanionLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTest::qWait(50); }
    void passesWhileShownAndActive();
    void restartsForAnotherServer();
    void leavingEndsTheLoop();
    void nothingInPreviewMode();
};

void CompanionLifecycleTest::passesWhileShownAndActive()
{
    AppFixture app;
    app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
    app.start();
    LoopFixture loop(app);
    CompanionLifecycle &lifecycle = *loop.lifecycle;
    lifecycle.setServer(app.model->currentServer());
    lifecycle.setEnabled(true);
    drainEvents();
    // The scene is not active: nothing runs.
    QCOMPARE(loop.pushRefreshes, 0);
    QCOMPARE(capabilityReads(app.sim), 0);

    // Active: the push refresh, a pass at once, then one 10 s after each pass.
    lifecycle.setSceneActive(true);
    QVERIFY(loop.sleeping());
    QCOMPARE(loop.pushRefreshes, 1);
    QCOMPARE(capabilityReads(app.sim), 1);
    app.clock->advance(9s);
    QVERIFY(!spinUntil([&] { return capabilityReads(app.sim) > 1; }, 100ms));
    app.clock->advance(1s);
    QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 2; }));
    QVERIFY(loop.sleeping());
    QCOMPARE(loop.pushRefreshes, 1);

    // A push token that arrives starts it over at once.
    lifecycle.setPushDeviceToken(u"https://push.example/endpoint/1"_s);
    QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 3; }));
    QCOMPARE(loop.pushRefreshes, 2);
    QVERIFY(loop.sleeping());
    lifecycle.setPushDeviceToken(u"https://push.example/endpoint/1"_s); // the same: nothing new
    drainEvents();
    QCOMPARE(loop.pushRefreshes, 2);

    // Inactive: the loop stops; active again: it starts over.
    lifecycle.setSceneActive(false);
    QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 0; }));
    app.clock->advance(30s);
    QVERIFY(!spinUntil([&] { return capabilityReads(app.sim) > 3; }, 100ms));
    lifecycle.setSceneActive(true);
    QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 4; }));
    QCOMPARE(loop.pushRefreshes, 3);

    // A slow pass pushes the next one back: the 10 s count from its end.
    QVERIFY(loop.sleeping());
    app.sim.sim->injectFault(SimFault::delay(300), 1, u"api/plugins/vellastrom/capabilities"_s);
    app.clock->advance(10s);
    QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 5; }));
    app.clock->advance(10s); // while the pass still waits for its answer
    QVERIFY(loop.sleeping());
    app.clock->advance(9s);
    QVERIFY(!spinUntil([&] { return capabilityReads(app.sim) > 5; }, 100ms));
    app.clock->advance(1s);
    QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 6; }));
}

void CompanionLifecycleTest::restartsForAnotherServer()
{
    AppFixture app;
    SimFixture otherSim;
    const ServerConnection shown = app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
    ServerConnection other = otherSim.connection();
    other.name = u"other"_s;
    QList<ServerConnection> saved = app.storedConnections();
    saved.append(other);
    app.storeConnections(saved);
    app.keyring->items.insert(AppFixture::credentialItem(other.id), SimFixture::tokenCredentials().toJson().toJson());
    app.start();
    app.model->selectConnection(shown.id);
    LoopFixture loop(app);
    CompanionLifecycle &lifecycle = *loop.lifecycle;
    lifecycle.setServer(app.model->currentServer());
    lifecycle.setEnabled(true);
    lifecycle.setSceneActive(true);
    QVERIFY(loop.sleeping());
    // The other server is neither shown nor notifying: left alone.
    QCOMPARE(capabilityReads(app.sim), 1);
    QCOMPARE(capabilityReads(otherSim), 0);

    app.model->selectConnection(other.id);
    lifecycle.setServer(app.model->currentServer());
    QVERIFY(spinUntil([&] { return capabilityReads(otherSim) == 1; }));
    QCOMPARE(loop.pushRefreshes, 2);
    QVERIFY(loop.sleeping());
    QCOMPARE(capabilityReads(app.sim), 1);
    app.clock->advance(10s);
    QVERIFY(spinUntil([&] { return capabilityReads(otherSim) == 2; }));
    QCOMPARE(capabilityReads(app.sim), 1);
}

void CompanionLifecycleTest::leavingEndsTheLoop()
{
    AppFixture app;
    app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
    app.start();

    // During the sleep: no further pass.
    {
        LoopFixture loop(app);
        loop.lifecycle->setServer(app.model->currentServer());
        loop.lifecycle->setEnabled(true);
        loop.lifecycle->setSceneActive(true);
        QVERIFY(loop.sleeping());
        loop.lifecycle.reset();
    }
    QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 0; }));
    app.clock->advance(30s);
    QVERIFY(!spinUntil([&] { return capabilityReads(app.sim) > 1; }, 100ms));

    // During a pass: the pass ends, and no sleep and no pass follow.
    {
        LoopFixture loop(app);
        app.sim.sim->injectFault(SimFault::delay(200), 1, u"api/plugins/vellastrom/capabilities"_s);
        loop.lifecycle->setServer(app.model->currentServer());
        loop.lifecycle->setEnabled(true);
        loop.lifecycle->setSceneActive(true);
        QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 2; }));
        loop.lifecycle.reset();
    }
    QTest::qWait(300);
    QCOMPARE(app.clock->pendingSleepCount(), 0);
    app.clock->advance(30s);
    QVERIFY(!spinUntil([&] { return capabilityReads(app.sim) > 2; }, 100ms));
}

void CompanionLifecycleTest::nothingInPreviewMode()
{
    AppFixture app;
    app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
    app.start();
    app.model->enterPreview();
    LoopFixture loop(app);
    CompanionLifecycle &lifecycle = *loop.lifecycle;
    // As the workspace shell sets it up in preview mode.
    lifecycle.setServer(app.model->currentServer());
    lifecycle.setEnabled(!app.model->isPreview());
    lifecycle.setSceneActive(true);
    lifecycle.setPushDeviceToken(u"https://push.example/endpoint/2"_s);
    QTest::qWait(50);
    QCOMPARE(loop.pushRefreshes, 0);
    QCOMPARE(app.clock->pendingSleepCount(), 0);
    QVERIFY(app.sim.sim->requests().isEmpty());

    // The companion pass itself does nothing in preview mode either.
    runTask(app.model->refreshCompanions(CancellationToken()));
    QVERIFY(app.sim.sim->requests().isEmpty());
}

QTEST_GUILESS_MAIN(CompanionLifecycleTest)
#include "tst_appcompanionlifecycle.moc"
