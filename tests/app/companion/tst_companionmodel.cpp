// The companion model against voderi-sim's companion plugin: its identity across restarts of the
// application, the capability refresh and its failures, whether a plugin is current or needs the
// manual upgrade, the dashboard restart rule, and the desktop-activity sequence.
#include "CompanionFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counted requests carry this leading slash; the paths given to injectFault below are written
// without it.
const QByteArray capabilitiesPath = "/api/plugins/vellastrom/capabilities";
// Ends in a slash, so what follows it in a request path is the bare device id, which
// activitySequence compares.
const QByteArray activityPrefix = "/api/plugins/vellastrom/activity/";

// The capabilities of voderi-sim's current plugin, with the member at the path set or removed.
CompanionCapabilities capabilitiesWith(CompanionFixture &fixture, const QString &path, std::optional<JSONValue> value)
{
    // The changed document is only parsed here and not written back to the plugin, so the
    // simulator goes on serving its own. A test that needs the server to report the change uses
    // editCapabilities instead.
    return CompanionCapabilities::fromJson(withMember(fixture.plugin().capabilities(), path, value));
}

} // namespace

// Each test builds its own CompanionFixture, and with it a fresh simulator, connection id and set
// of defaults, so no stored key or injected fault passes from one test or data row to the next. Qt
// Test pairs a slot with its rows by the _data suffix, so the two names must change together.
class CompanionModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identitySurvivesRestarts();
    void withoutPersistenceNothingIsStored();
    void refreshNotInstalledThenFailing();
    void refreshReadsPlanAndRefusesToOverlap();
    void pluginCurrency_data();
    void pluginCurrency();
    void bootstrap_data();
    void bootstrap();
    void dashboardRestartRule_data();
    void dashboardRestartRule();
    void activitySequence_data();
    void activitySequence();
    void failedReportKeepsTheRaisedSequence();
};

void CompanionModelTest::identitySurvivesRestarts()
{
    CompanionFixture fixture;
    const QUuid deviceID = fixture.companion->deviceID();
    // The id is already stored though nothing has been asked of the server: constructing the model
    // is enough to write it.
    QCOMPARE(fixture.defaults->value(fixture.key(u".deviceID"_s)).toString(), uuidText(deviceID));
    QVERIFY(!fixture.companion->serverID());
    runTask(fixture.companion->refreshCapabilities());
    // Copied out, because rebuild destroys the model it came from.
    const QUuid serverID = *fixture.companion->serverID();

    // Started again: the same device, and the server known before anything is read.
    fixture.rebuild();
    QCOMPARE(fixture.companion->deviceID(), deviceID);
    QCOMPARE(fixture.companion->serverID(), serverID);
    // Only the ids outlive the model. Capabilities have to be read again after each start.
    QVERIFY(!fixture.companion->capabilities());

    // A stored id that does not read is replaced, and the companion meets a new device.
    fixture.defaults->setValue(fixture.key(u".deviceID"_s), u"not a uuid"_s);
    // Both values go in before rebuild, so that the new model meets them when it starts.
    fixture.defaults->setValue(fixture.key(u".serverID"_s), u"nor this"_s);
    fixture.rebuild();
    QVERIFY(fixture.companion->deviceID() != deviceID);
    // The replacement is written back, so the next start would find a readable id and keep it.
    QCOMPARE(fixture.defaults->value(fixture.key(u".deviceID"_s)).toString(), uuidText(fixture.companion->deviceID()));
    QVERIFY(!fixture.companion->serverID());
}

void CompanionModelTest::withoutPersistenceNothingIsStored()
{
    CompanionFixture fixture;
    // Stored as true, so that the check after rebuild shows that a model without persistence
    // doesn't take up the stored setting, rather than that there was none.
    fixture.defaults->setValue(fixture.key(u".notifications"_s), true);
    // Taken after the fixture's first model, which does persist and has stored its device id by
    // now. The last line compares key names with this list, so it would notice an added or removed
    // key but not a changed value.
    const QStringList stored = fixture.defaults->keys();
    fixture.rebuild(false);
    QVERIFY(!fixture.companion->notificationsEnabled());
    runTask(fixture.companion->refreshCapabilities());
    QVERIFY(fixture.companion->capabilities());
    QCOMPARE(fixture.defaults->keys(), stored);
}

void CompanionModelTest::refreshNotInstalledThenFailing()
{
    CompanionFixture fixture;
    // This reference holds only while the fixture isn't rebuilt, since rebuild replaces the model.
    CompanionModel &companion = *fixture.companion;
    // Loaded first, so that the next step shows a missing plugin clearing capabilities that were
    // there.
    runTask(companion.refreshCapabilities());
    QVERIFY(companion.capabilities());

    // Not installed: no capabilities and no error.
    fixture.plugin().setInstalled(false);
    QSignalSpy errors(&companion, &CompanionModel::connectionErrorChanged);
    runTask(companion.refreshCapabilities());
    QVERIFY(!companion.capabilities());
    QCOMPARE(companion.connectionError(), std::nullopt);
    // There was no error before and there is none after, so the change signal must stay silent.
    QCOMPARE(errors.count(), 0);
    QVERIFY(!companion.isChecking());

    // A server failure is told, and the capabilities stay as they were.
    fixture.plugin().setInstalled(true);
    // The count of 1 uses the fault up on the next refresh, which lets the one after it succeed
    // without any clearing.
    fixture.server().injectFault(SimFault::withStatus(500, R"({"detail": "Plugin <b>crashed</b> & burned"})"), 1,
        u"api/plugins/vellastrom/capabilities"_s);
    runTask(companion.refreshCapabilities());
    QVERIFY(!companion.capabilities());
    // The server's detail follows the status as it came, with tags and ampersand neither escaped
    // nor stripped.
    QCOMPARE(companion.connectionError(), u"Voderi (500): Plugin <b>crashed</b> & burned"_s);

    // The next success clears the error.
    runTask(companion.refreshCapabilities());
    QVERIFY(companion.capabilities());
    QCOMPARE(companion.connectionError(), std::nullopt);
    fixture.server().injectFault(
        SimFault::withStatus(502, R"({"detail": "Bad gateway"})"), 1, u"api/plugins/vellastrom/capabilities"_s);
    // The capabilities were already empty at the 500 above. This copy of loaded ones is what shows
    // that a failure keeps them.
    const CompanionCapabilities before = *companion.capabilities();
    runTask(companion.refreshCapabilities());
    QCOMPARE(companion.capabilities(), before);
    QCOMPARE(companion.connectionError(), u"Voderi (502): Bad gateway"_s);
}

void CompanionModelTest::refreshReadsPlanAndRefusesToOverlap()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    fixture.plugin().setRestartAvailable(false, u"Runs under <i>systemd</i>"_s);
    // The delay holds the first refresh open long enough for the second to be called while it
    // runs.
    fixture.server().injectFault(SimFault::delay(200), 1, u"api/plugins/vellastrom/capabilities"_s);
    StartedTask<void> first(companion.refreshCapabilities());
    QVERIFY(companion.isChecking());
    QSignalSpy changes(&companion, &CompanionModel::capabilitiesChanged);
    runTask(companion.refreshCapabilities()); // returns at once
    QVERIFY(companion.isChecking());
    // No change signal yet, so the second call came back without waiting for the first one's
    // answer.
    QCOMPARE(changes.count(), 0);
    // The first refresh has to finish here, before the requests are counted: two calls, one
    // request.
    first.result();
    QCOMPARE(fixture.requests("GET", capabilitiesPath), 1);
    QVERIFY(!companion.isChecking());
    QCOMPARE(companion.restartPlan()->reason, u"Runs under <i>systemd</i>"_s);
    QVERIFY(!companion.restartPlan()->restartAvailable);

    // A failed plan read forgets the plan; without the lifecycle capability it is not read.
    fixture.server().injectFault(SimFault::withStatus(500), 1, u"api/plugins/vellastrom/lifecycle"_s);
    runTask(companion.refreshCapabilities());
    QVERIFY(!companion.restartPlan());
    fixture.editCapabilities(u"lifecycle"_s, std::nullopt);
    // The refreshes above did read the lifecycle path, so the count of 0 below means something
    // only from a clean list.
    fixture.server().clearRequests();
    runTask(companion.refreshCapabilities());
    QCOMPARE(fixture.requests("GET", "/api/plugins/vellastrom/lifecycle"), 0);
}

void CompanionModelTest::pluginCurrency_data()
{
    QTest::addColumn<QString>("path");
    // An empty optional removes the member at the path. Qt Test checks a cell's type against its
    // column exactly, which is why the values are wrapped in std::optional<JSONValue> instead of
    // being passed bare.
    QTest::addColumn<std::optional<JSONValue>>("value");
    QTest::addColumn<bool>("needsUpdate");
    const JSONValue relay = JSONObject{{u"protocol"_s, 2}, {u"url"_s, ManagedRelayCapability::serviceURL().toString()}};
    QTest::newRow("current") << u"version"_s << std::optional<JSONValue>(u"0.6.0"_s) << false;
    QTest::newRow("channel without new chat target")
        << u"channel/new_chat_target"_s << std::optional<JSONValue>() << true;
    QTest::newRow("new chat target other")
        << u"channel/new_chat_target"_s << std::optional<JSONValue>(u"bot"_s) << true;
    QTest::newRow("channel platform in capitals")
        << u"channel/platform"_s << std::optional<JSONValue>(u"Vellastrom"_s) << true;
    QTest::newRow("no channel") << u"channel"_s << std::optional<JSONValue>() << true;
    QTest::newRow("no reply previews") << u"push_preview"_s << std::optional<JSONValue>() << true;
    QTest::newRow("reply previews 2") << u"push_preview"_s << std::optional<JSONValue>(2) << true;
    QTest::newRow("activity lease 30") << u"mac_activity/lease_seconds"_s << std::optional<JSONValue>(30) << true;
    QTest::newRow("no activity") << u"mac_activity"_s << std::optional<JSONValue>() << true;
    QTest::newRow("lifecycle 2") << u"lifecycle/protocol"_s << std::optional<JSONValue>(2) << true;
    QTest::newRow("no updater") << u"updater"_s << std::optional<JSONValue>() << true;
    // The wanted dependency is present, but one more stands beside it: the list has to match as a
    // whole, not merely contain it.
    QTest::newRow("updater with more dependencies")
        << u"updater/python_dependencies"_s
        << std::optional<JSONValue>(JSONArray{u"cryptography>=50,<51"_s, u"requests"_s}) << true;
    QTest::newRow("other encryption") << u"push_encryption"_s << std::optional<JSONValue>(u"hpke-v1"_s) << true;
    QTest::newRow("no relay") << u"push_relay"_s << std::optional<JSONValue>() << true;
    QTest::newRow("relay protocol 1") << u"push_relay/protocol"_s << std::optional<JSONValue>(1) << true;
    QTest::newRow("relay elsewhere") << u"push_relay/url"_s << std::optional<JSONValue>(u"https://relay.example.com"_s)
                                     << true;
    QTest::newRow("relay as built in") << u"push_relay"_s << std::optional<JSONValue>(relay) << false;
}

void CompanionModelTest::pluginCurrency()
{
    QFETCH(QString, path);
    QFETCH(std::optional<JSONValue>, value);
    QFETCH(bool, needsUpdate);
    CompanionFixture fixture;
    // A static check on parsed capabilities, so no refresh is needed; the fixture only supplies
    // the document to alter.
    QCOMPARE(CompanionModel::needsPluginUpdate(capabilitiesWith(fixture, path, value)), needsUpdate);
}

void CompanionModelTest::bootstrap_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<std::optional<JSONValue>>("updater");
    QTest::addColumn<bool>("needsBootstrap");
    const auto updater = [](qint64 protocol, JSONArray dependencies) -> std::optional<JSONValue> {
        return JSONObject{{u"protocol"_s, protocol}, {u"python_dependencies"_s, std::move(dependencies)}};
    };
    // With nothing loaded the updater column is not used, and the model doesn't ask for a
    // bootstrap on the strength of knowing nothing.
    QTest::newRow("nothing loaded") << false << std::optional<JSONValue>() << false;
    QTest::newRow("no updater") << true << std::optional<JSONValue>() << true;
    QTest::newRow("updater protocol 2") << true << updater(2, {u"cryptography>=50,<51"_s}) << true;
    QTest::newRow("other dependencies") << true << updater(1, {u"cryptography>=49,<50"_s}) << true;
    QTest::newRow("no dependencies") << true << updater(1, {}) << true;
    QTest::newRow("supported updater") << true << updater(1, {u"cryptography>=50,<51"_s}) << false;
}

void CompanionModelTest::bootstrap()
{
    QFETCH(bool, loaded);
    QFETCH(std::optional<JSONValue>, updater);
    QFETCH(bool, needsBootstrap);
    CompanionFixture fixture;
    if (loaded)
        fixture.companion->setCapabilities(capabilitiesWith(fixture, u"updater"_s, updater));
    QCOMPARE(fixture.companion->needsBootstrap(), needsBootstrap);
    const QString command = CompanionModel::manualUpgradeCommand();
    QVERIFY(command.startsWith(u"voderi -p default plugins install https://"_s));
    // The ref must be 40 hex digits, the length of a full Git commit hash, so a branch or tag name
    // would not pass. The $ keeps anything from following the last flag.
    QVERIFY(command.contains(QRegularExpression(u" --force --ref [0-9a-f]{40} --enable --yes-deps$"_s)));
}

void CompanionModelTest::dashboardRestartRule_data()
{
    // The plugin version and instance before an update, and the version and instance reported
    // after it; whether the dashboard still has to restart.
    QTest::addColumn<QString>("versionBefore");
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<bool>("newInstance");
    QTest::addColumn<bool>("needsRestart");
    // The reported 0.5.2 is not the installed 0.6.0, so a restart is still due even though the
    // instance is new.
    QTest::newRow("old plugin still loaded") << u"0.5.2"_s << u"0.5.2"_s << true << true;
    QTest::newRow("new version loaded") << u"0.5.2"_s << u"0.6.0"_s << false << false;
    // Installing 0.6.0 over 0.6.0 leaves the version unable to tell old from new, so the instance
    // decides: unchanged means not restarted yet.
    QTest::newRow("same version, same instance") << u"0.6.0"_s << u"0.6.0"_s << false << true;
    QTest::newRow("same version, new instance") << u"0.6.0"_s << u"0.6.0"_s << true << false;
}

void CompanionModelTest::dashboardRestartRule()
{
    QFETCH(QString, versionBefore);
    QFETCH(QString, versionAfter);
    QFETCH(bool, newInstance);
    QFETCH(bool, needsRestart);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    // Must precede the refresh, because the install takes the version the model last read as the
    // one it started from.
    fixture.editCapabilities(u"version"_s, JSONValue(versionBefore));
    runTask(companion.refreshCapabilities());
    const QString instance = fixture.plugin().instanceID();
    // Run on the clock because the helper moves test time on whenever the task sleeps.
    fixture.runOnClock(companion.installOrUpdatePlugin({}, true));
    QCOMPARE(companion.error(), std::nullopt);
    QCOMPARE(companion.installedFromVersion(), versionBefore);
    QCOMPARE(companion.installedFromInstance(), instance);
    QCOMPARE(companion.installedVersion(), u"0.6.0"_s);
    QVERIFY(companion.dashboardNeedsRestart());

    fixture.editCapabilities(u"version"_s, JSONValue(versionAfter));
    if (newInstance)
        fixture.plugin().instanceID() = QString(64, u'e');
    runTask(companion.refreshCapabilities());
    QCOMPARE(companion.dashboardNeedsRestart(), needsRestart);
    // Holds in all four rows: a restarted dashboard doesn't settle the gateway's own restart.
    QVERIFY(companion.gatewayNeedsRestart());
}

void CompanionModelTest::activitySequence_data()
{
    QTest::addColumn<std::optional<qint64>>("stored");
    QTest::addColumn<qint64>("lease");
    QTest::addColumn<QList<qint64>>("sent");
    QTest::addColumn<std::optional<qint64>>("storedAfter");
    QTest::newRow("first report") << std::optional<qint64>() << qint64(45) << QList<qint64>{1, 2}
                                  << std::optional<qint64>(2);
    QTest::newRow("continues") << std::optional<qint64>(41) << qint64(45) << QList<qint64>{42, 43}
                               << std::optional<qint64>(43);
    // 9007199254740991 is 2^53 - 1, the end of the range in which a double holds every integer
    // exactly. From ...990 the first report goes out as ...991; the second would pass the limit,
    // so it is not sent and the stored number stays.
    QTest::newRow("last exact number") << std::optional<qint64>(9007199254740990) << qint64(45)
                                       << QList<qint64>{9007199254740991} << std::optional<qint64>(9007199254740991);
    // A negative stored number stops the reports and is left as it is, not reset to start again
    // from 1.
    QTest::newRow("negative") << std::optional<qint64>(-1) << qint64(45) << QList<qint64>{}
                              << std::optional<qint64>(-1);
    // An unsupported lease sends nothing and uses up no number, so the key is never created.
    QTest::newRow("lease of 30 s") << std::optional<qint64>() << qint64(30) << QList<qint64>{}
                                   << std::optional<qint64>();
}

void CompanionModelTest::activitySequence()
{
    QFETCH(std::optional<qint64>, stored);
    QFETCH(qint64, lease);
    QFETCH(QList<qint64>, sent);
    QFETCH(std::optional<qint64>, storedAfter);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    const QString key = fixture.key(u".activitySequence"_s);
    if (stored)
        fixture.defaults->setValue(key, *stored);
    fixture.editCapabilities(u"mac_activity/lease_seconds"_s, JSONValue(lease));

    // Before the capabilities are known nothing goes out.
    runTask(companion.reportDesktopActivity(true));
    runTask(companion.refreshCapabilities());
    runTask(companion.reportDesktopActivity(true));
    runTask(companion.reportDesktopActivity(false));

    QList<qint64> reported;
    for (const HttpRequest &request : fixture.server().requests()) {
        // The list also holds the capability reads, so only the activity PUTs are picked out.
        if (request.method == "PUT" && request.path.startsWith(activityPrefix)) {
            QCOMPARE(request.path.mid(activityPrefix.size()), uuidText(companion.deviceID()).toLatin1());
            reported.append(qint64(*JSONValue::parse(request.body)[u"sequence"].number()));
        }
    }
    QCOMPARE(reported, sent);
    const QVariant after = fixture.defaults->value(key);
    // A missing key would read as 0 through toLongLong, so validity is checked first to keep
    // "nothing stored" apart from a number.
    QCOMPARE(after.isValid() ? std::optional(after.toLongLong()) : std::nullopt, storedAfter);
}

void CompanionModelTest::failedReportKeepsTheRaisedSequence()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    // Needed first: without capabilities no report goes out, and the fault would wait for the
    // second one.
    runTask(companion.refreshCapabilities());
    fixture.server().injectFault(SimFault::withStatus(503), 1, u"api/plugins/vellastrom/activity"_s);
    runTask(companion.reportDesktopActivity(true));
    // The number is stored although the report failed, so it counts as spent.
    QCOMPARE(fixture.defaults->value(fixture.key(u".activitySequence"_s)).toLongLong(), 1);
    runTask(companion.reportDesktopActivity(true));
    // The second report carries 2 and does not repeat 1, so a number is not reused even when its
    // report failed.
    QCOMPARE(fixture.plugin().activity().value(uuidText(companion.deviceID()))[u"sequence"].number(), 2.0);
}

// Runs on a QCoreApplication: an event loop for the tasks and network, with no display needed.
QTEST_GUILESS_MAIN(CompanionModelTest)
#include "tst_companionmodel.moc"
