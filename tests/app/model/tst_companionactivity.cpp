#include "AppFixture.h"
#include "SimCompanion.h"
#include "companion/CompanionModel.h"

#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Two saved connections, each to a simulator of its own with the companion plugin, on the test
// clock; the first is shown.
struct ActivityFixture : AppFixture
{
    SimFixture otherSim;
    ServerConnection shown;
    ServerConnection other;

    explicit ActivityFixture(bool otherNotifications = false)
    {
        shown = addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
        other = otherSim.connection();
        QList<ServerConnection> saved = storedConnections();
        saved.append(other);
        storeConnections(saved);
        keyring->items.insert(credentialItem(other.id), SimFixture::tokenCredentials().toJson().toJson());
        defaults->setValue(u"companion."_s + uuidText(other.id) + u".notifications"_s, otherNotifications);
        start();
    }

    CompanionModel *companion(const ServerConnection &connection) const
    {
        return model->servers().value(connection.id)->companion();
    }

    // The activity reports a simulator received, as "active" or "inactive".
    static QStringList reports(const SimFixture &server)
    {
        QStringList reports;
        for (const HttpRequest &request : server.sim->requests()) {
            if (request.method == "PUT" && request.path.startsWith("/api/plugins/vellastrom/activity/"))
                reports.append(JSONValue::parse(request.body)[u"active"].boolValue() ? u"active"_s : u"inactive"_s);
        }
        return reports;
    }

    QStringList shownReports() const { return reports(sim); }
    QStringList otherReports() const { return reports(otherSim); }

    static int capabilityReads(const SimFixture &server)
    {
        return server.sim->requestCount("GET", "/api/plugins/vellastrom/capabilities");
    }

    // Both companions know their capabilities, so that they take activity reports.
    void readCapabilities()
    {
        runTask(companion(shown)->refreshCapabilities());
        runTask(companion(other)->refreshCapabilities());
    }

    // The desktop turns active: both companions hear it at once, then the heartbeat sleeps.
    void becomeActive()
    {
        readCapabilities();
        model->setDesktopActive(true);
        QVERIFY(spinUntil([&] { return shownReports().size() == 1 && otherReports().size() == 1; }));
        QVERIFY(spinUntil([&] { return clock->pendingSleepCount() == 1; }));
    }
};

} // namespace

// The desktop-activity heartbeat on the test clock and the companion refresh pass, against two
// simulators with the companion plugin.
class CompanionActivityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTest::qWait(50); }
    void heartbeat();
    void nextCycleWaitsForTheSlowestReport();
    void cyclesReportToTheServersOfTheMoment();
    void silentInPreview();
    void refreshPass();
};

void CompanionActivityTest::heartbeat()
{
    ActivityFixture fixture;
    fixture.becomeActive();
    AppModel &model = *fixture.model;
    fixture.clock->advance(14s);
    QVERIFY(!spinUntil([&] { return fixture.shownReports().size() > 1; }, 100ms));
    fixture.clock->advance(1s);
    QVERIFY(spinUntil([&] { return fixture.shownReports().size() == 2 && fixture.otherReports().size() == 2; }));
    const QString sequenceKey = u"companion."_s + uuidText(fixture.shown.id) + u".activitySequence"_s;
    QCOMPARE(fixture.defaults->value(sequenceKey).toLongLong(), 2);

    // One inactive pass, and the heartbeat stops.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    model.setDesktopActive(false);
    QVERIFY(spinUntil([&] { return fixture.shownReports().size() == 3 && fixture.otherReports().size() == 3; }));
    QCOMPARE(fixture.shownReports().last(), u"inactive"_s);
    fixture.clock->advance(30s);
    QVERIFY(!spinUntil([&] { return fixture.shownReports().size() > 3; }, 100ms));
    QCOMPARE(fixture.defaults->value(sequenceKey).toLongLong(), 3);
}

void CompanionActivityTest::nextCycleWaitsForTheSlowestReport()
{
    ActivityFixture fixture;
    fixture.readCapabilities();
    fixture.otherSim.sim->injectFault(SimFault::delay(300), 1, u"api/plugins/vellastrom/activity"_s);
    fixture.model->setDesktopActive(true);
    QVERIFY(spinUntil([&] { return fixture.shownReports().size() == 1 && fixture.otherReports().size() == 1; }));
    // The quick report is answered; the cycle still waits for the slow one before it sleeps.
    QVERIFY(!spinUntil([&] { return fixture.clock->pendingSleepCount() > 0; }, 150ms));
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
}

void CompanionActivityTest::cyclesReportToTheServersOfTheMoment()
{
    ActivityFixture fixture;
    fixture.becomeActive();
    AppModel &model = *fixture.model;

    // Saved during the sleep: reported to from the next cycle on.
    SimFixture addedSim;
    const ServerConnection added = addedSim.connection();
    runTask(model.saveConnection(added, SimFixture::tokenCredentials(), addedSim.server(), {}));
    runTask(fixture.companion(added)->refreshCapabilities());
    QVERIFY(ActivityFixture::reports(addedSim).isEmpty());
    fixture.clock->advance(15s);
    QVERIFY(spinUntil([&] {
        return ActivityFixture::reports(addedSim).size() == 1 && fixture.shownReports().size() == 2
            && fixture.otherReports().size() == 2;
    }));

    // Removed during the sleep: told once that the desktop is inactive, then left alone.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    // The removal does not wait for the report, which follows it.
    runTask(model.deleteConnection(fixture.other.id, CancellationToken()));
    QVERIFY(spinUntil([&] { return fixture.otherReports().size() == 3; }));
    QCOMPARE(fixture.otherReports(), QStringList({u"active"_s, u"active"_s, u"inactive"_s}));
    fixture.clock->advance(15s);
    QVERIFY(spinUntil(
        [&] { return fixture.shownReports().size() == 3 && ActivityFixture::reports(addedSim).size() == 2; }));
    QCOMPARE(fixture.otherReports().size(), 3);
}

void CompanionActivityTest::silentInPreview()
{
    ActivityFixture fixture;
    fixture.becomeActive();
    AppModel &model = *fixture.model;

    model.enterPreview();
    runTask(model.refreshCompanions(CancellationToken())); // nothing in preview mode
    fixture.clock->advance(15s);
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.shownReports().size(), 1);
    QCOMPARE(ActivityFixture::capabilityReads(fixture.sim), 1);

    // Back from preview, the refresh pass brings the reports back at once.
    model.exitPreview();
    runTask(model.loaded());
    runTask(model.refreshCompanions(CancellationToken()));
    QVERIFY(spinUntil([&] { return fixture.shownReports().size() == 2; }));
}

void CompanionActivityTest::refreshPass()
{
    ActivityFixture fixture;
    AppModel &model = *fixture.model;

    // Inactive desktop: the shown server is refreshed, the other one (notifications off) not,
    // and no report goes out.
    runTask(model.refreshCompanions(CancellationToken()));
    QCOMPARE(ActivityFixture::capabilityReads(fixture.sim), 1);
    QCOMPARE(ActivityFixture::capabilityReads(fixture.otherSim), 0);
    QVERIFY(fixture.companion(fixture.shown)->serverID());
    QTest::qWait(50);
    QVERIFY(fixture.shownReports().isEmpty());

    // Active desktop: the pass restarts the heartbeat, which reports at once.
    model.setDesktopActive(true);
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(fixture.shownReports().size(), 1);
    QVERIFY(fixture.otherReports().isEmpty()); // its capabilities are still unknown
    runTask(model.refreshCompanions(CancellationToken()));
    QVERIFY(spinUntil([&] { return fixture.shownReports().size() == 2; }));
    QVERIFY(fixture.otherReports().isEmpty());

    // A server with notifications on is refreshed too, shown or not.
    ActivityFixture notifying(true);
    runTask(notifying.model->refreshCompanions(CancellationToken()));
    QCOMPARE(ActivityFixture::capabilityReads(notifying.otherSim), 1);
}

QTEST_GUILESS_MAIN(CompanionActivityTest)
#include "tst_companionactivity.moc"
