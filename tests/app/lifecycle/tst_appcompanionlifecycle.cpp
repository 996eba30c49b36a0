// The companion refresh loop of the shown server, against voderi-sim: it refreshes the companion
// every 10 s while enabled and active, and not otherwise.
#include "AppFixture.h"
#include "RunTask.h"
#include "companion/CompanionModel.h"
#include "lifecycle/CompanionLifecycle.h"
#include "model/ServerWorkspace.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

int capabilityReads(const SimFixture &sim)
{
    return sim.sim->requestCount("GET", "/api/plugins/vellastrom/capabilities");
}

} // namespace

class CompanionLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshesEveryTenSecondsWhileInUse()
    {
        AppFixture app;
        app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
        app.start();
        ServerWorkspace *server = app.model->currentServer();
        QVERIFY(server);

        CompanionLifecycle lifecycle;
        lifecycle.setClock(app.clock);
        lifecycle.setModel(app.model.get());
        lifecycle.setServer(server);
        lifecycle.setEnabled(true);
        drainEvents();
        // The scene is not active: no loop, no refresh.
        QCOMPARE(app.clock->pendingSleepCount(), 0);
        QCOMPARE(capabilityReads(app.sim), 0);

        // Active: a refresh at once, then one every 10 s.
        lifecycle.setSceneActive(true);
        QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 1; }));
        QCOMPARE(capabilityReads(app.sim), 1);
        QVERIFY(server->companion()->serverID());
        app.clock->advance(9s);
        drainEvents();
        QCOMPARE(capabilityReads(app.sim), 1);
        app.clock->advance(1s);
        QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 2 && app.clock->pendingSleepCount() == 1; }));

        // Disabled: the loop ends; enabled again: it starts over with a refresh.
        lifecycle.setEnabled(false);
        drainEvents();
        QCOMPARE(app.clock->pendingSleepCount(), 0);
        app.clock->advance(10s);
        drainEvents();
        QCOMPARE(capabilityReads(app.sim), 2);
        lifecycle.setEnabled(true);
        QVERIFY(spinUntil([&] { return capabilityReads(app.sim) == 3 && app.clock->pendingSleepCount() == 1; }));

        // An inactive scene ends it too.
        lifecycle.setSceneActive(false);
        drainEvents();
        QCOMPARE(app.clock->pendingSleepCount(), 0);
        app.clock->advance(10s);
        drainEvents();
        QCOMPARE(capabilityReads(app.sim), 3);
    }
};

QTEST_GUILESS_MAIN(CompanionLifecycleTest)
#include "tst_appcompanionlifecycle.moc"
