// The companion refresh loop of the shown server runs every 10 s while enabled and active.
#include "AppFixture.h"
#include "RunTask.h"
#include "lifecycle/CompanionLifecycle.h"
#include "model/ServerWorkspace.h"

#include <QTest>

using namespace std::chrono_literals;

class CompanionLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshesEveryTenSecondsWhileInUse()
    {
        AppFixture app;
        app.start();
        app.model->enterPreview();
        ServerWorkspace *server = app.model->currentServer();
        QVERIFY(server);

        CompanionLifecycle lifecycle;
        lifecycle.setClock(app.clock);
        lifecycle.setModel(app.model.get());
        lifecycle.setServer(server);
        lifecycle.setEnabled(true);
        drainEvents();
        // The scene is not active: no loop.
        QCOMPARE(app.clock->pendingSleepCount(), 0);

        lifecycle.setSceneActive(true);
        QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 1; }));
        app.clock->advance(10s);
        QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 1; }));

        lifecycle.setEnabled(false);
        drainEvents();
        QCOMPARE(app.clock->pendingSleepCount(), 0);
        lifecycle.setEnabled(true);
        QVERIFY(spinUntil([&] { return app.clock->pendingSleepCount() == 1; }));
        lifecycle.setSceneActive(false);
        drainEvents();
        QCOMPARE(app.clock->pendingSleepCount(), 0);
    }
};

QTEST_GUILESS_MAIN(CompanionLifecycleTest)
#include "tst_appcompanionlifecycle.moc"
