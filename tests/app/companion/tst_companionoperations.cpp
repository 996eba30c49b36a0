// The companion model's long operations against voderi-sim on the test clock: installing the
// plugin and enabling it, updating it bot by bot with its receipts, restarting the gateway and the
// dashboard, and stopping each at once.
#include "CompanionFixture.h"
#include "companion/CompanionPluginSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The request log matches these with their leading slash, while the fault patterns further down
// leave it out. Receipts are read with GET from paths beneath updatesPath, so they never mix with
// the POST requests counted here.
const QByteArray installPath = "/api/dashboard/agent-plugins/install";
const QByteArray enablePath = "/api/plugins/vellastrom/profiles/enable";
const QByteArray updatesPath = "/api/plugins/vellastrom/updates";
const QByteArray lifecyclePath = "/api/plugins/vellastrom/lifecycle";
const QByteArray restartPath = "/api/plugins/vellastrom/lifecycle/dashboard/restart";

// Fills in the id and the name, which the requests and the progress texts are checked against, and
// leaves the third value empty.
AgentProfile profile(const QString &id, const QString &name)
{
    return AgentProfile(id, name, std::nullopt);
}

// The profiles that update requests named, in order.
QStringList updatedProfiles(const SimServer &server)
{
    QStringList profiles;
    // Gives one entry per POST the server logged, so an update sent twice appears twice. Each body
    // must hold a string profile_id, since the optional is dereferenced without a check.
    for (const HttpRequest &request : server.requestsTo("POST", updatesPath))
        profiles.append(*JSONValue::parse(request.body)[u"profile_id"].string());
    return profiles;
}

} // namespace

// Each test builds its own fixture, so server faults, plugin state and clock never carry over
// between tests or data rows. Operations are driven in three ways: runTask where the test does not
// have to move the clock, runOnClock where the model sleeps between reads, and StartedTask where
// the test must look or act while the operation is still under way. Qt Test pairs each slot ending
// in _data with the test of the same name and runs that test once per row.
class CompanionOperationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstInstallation();
    void installationWithBotsLeftOut();
    void installationWithoutUsableUpdater();
    void installerRefusal();
    void updateOrder_data();
    void updateOrder();
    void updateReceipts_data();
    void updateReceipts();
    void lostUpdateReplyRecoveredThroughItsReceipt();
    void updateOfAnOldPluginNeedsTheCommand();
    void oneOperationAtATime();
    void cancellingStopsAtOnce();
    void gatewayRestart_data();
    void gatewayRestart();
    void dashboardRestartNeedsAPlan_data();
    void dashboardRestartNeedsAPlan();
    void dashboardRestart_data();
    void dashboardRestart();
    void refusedDashboardRestartReadsNoPlan();
};

void CompanionOperationsTest::firstInstallation()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    fixture.plugin().setInstalled(false);
    // Refreshing with the plugin absent leaves the capabilities empty, so finding them at the end
    // shows that the installation read them itself.
    runTask(companion.refreshCapabilities());
    QVERIFY(!companion.capabilities());
    QStringList progress;
    // A cleared progress text is logged as "none", so the list also proves that the progress is
    // reset once the installation ends.
    connect(&companion, &CompanionModel::installationProgressChanged, &companion,
        [&] { progress.append(companion.installationProgress().value_or(u"none"_s)); });

    // The second argument picks the route: false posts to the installer and then enables the bots,
    // true posts one update per bot to the installed plugin.
    runTask(companion.installOrUpdatePlugin(
        {profile(u"writer"_s, u"Writer"_s), profile(u"default"_s, u"Default"_s), profile(u"coder"_s, u"Coder"_s)},
        false));
    QCOMPARE(companion.error(), std::nullopt);
    QCOMPARE(progress, QStringList({u"Installing plugin…"_s, u"none"_s}));
    QVERIFY(!companion.isInstalling());
    // value(0) yields an empty request when none was sent, so a missing request fails the
    // comparisons below instead of reading past the end of the list.
    const JSONValue install = JSONValue::parse(fixture.server().requestsTo("POST", installPath).value(0).body);
    QCOMPARE(install[u"identifier"].string(), QString::fromLatin1(CompanionPluginSettings::repository));
    QCOMPARE(install[u"ref"].string(), QString::fromLatin1(CompanionPluginSettings::revision));
    QCOMPARE(install[u"enable"].boolValue(), true);
    QCOMPARE(install[u"force"].boolValue(), false);
    const JSONValue enable = JSONValue::parse(fixture.server().requestsTo("POST", enablePath).value(0).body);
    // The bots go out in one request and in the order given. The default bot stays in the middle
    // here, whereas updates move it to the end.
    QCOMPARE(enable[u"profile_ids"], JSONValue(JSONArray{u"writer"_s, u"default"_s, u"coder"_s}));
    QCOMPARE(enable[u"update"].boolValue(), false);
    QCOMPARE(enable[u"approve_python_dependencies"].boolValue(), true);

    QVERIFY(companion.capabilities());
    QVERIFY(companion.restartPlan());
    QCOMPARE(companion.installedVersion(), u"0.6.0"_s);
    // With no plugin there beforehand, there is no earlier version or instance to record.
    QCOMPARE(companion.installedFromVersion(), std::nullopt);
    QCOMPARE(companion.installedFromInstance(), std::nullopt);
    QVERIFY(companion.gatewayNeedsRestart());
    QVERIFY(companion.dashboardNeedsRestart());
}

void CompanionOperationsTest::installationWithBotsLeftOut()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    fixture.plugin().setInstalled(false);
    // The failing bots stand on either side of one that succeeds, so the error must collect both
    // names, in order, and leave out "default".
    fixture.plugin().failingProfiles() = {u"a"_s, u"b"_s};
    runTask(companion.installOrUpdatePlugin(
        {profile(u"a"_s, u"A"_s), profile(u"default"_s, u"Default"_s), profile(u"b"_s, u"B"_s)}, false));
    QCOMPARE(companion.error(), u"Voderi (409): Plugin setup needs attention for: a, b."_s);
    // Installed all the same: both services must restart, but no version was put in place.
    QVERIFY(companion.gatewayNeedsRestart());
    QVERIFY(companion.dashboardNeedsRestart());
    QCOMPARE(companion.installedVersion(), std::nullopt);
    QVERIFY(!companion.isInstalling());
    QCOMPARE(companion.installationProgress(), std::nullopt);
}

void CompanionOperationsTest::installationWithoutUsableUpdater()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    fixture.plugin().setInstalled(false);
    // Without an updater in the capabilities the model does not try to enable the bots. It ends
    // without an error, asks for both restarts and reports through needsBootstrap that setup is
    // not finished.
    fixture.editCapabilities(u"updater"_s, std::nullopt);
    runTask(companion.installOrUpdatePlugin({profile(u"a"_s, u"A"_s)}, false));
    QCOMPARE(companion.error(), std::nullopt);
    QCOMPARE(fixture.requests("POST", enablePath), 0);
    QCOMPARE(companion.installedVersion(), std::nullopt);
    QVERIFY(companion.gatewayNeedsRestart());
    QVERIFY(companion.dashboardNeedsRestart());
    QVERIFY(companion.needsBootstrap());
}

void CompanionOperationsTest::installerRefusal()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    fixture.plugin().setInstalled(false);
    // A reply with ok set to false counts as a failure, and its message becomes the error text.
    // The tags in it must come through as they are, neither stripped nor escaped.
    fixture.plugin().setInstallReply(JSONObject{{u"ok"_s, false}, {u"message"_s, u"Disk <b>full</b>"_s}});
    runTask(companion.installOrUpdatePlugin({}, false));
    QCOMPARE(companion.error(), u"Voderi (409): Disk <b>full</b>"_s);
    // A refused installation put nothing in place, so it must not ask for a restart.
    QVERIFY(!companion.gatewayNeedsRestart());
    QVERIFY(!companion.capabilities());

    // The next attempt starts clean.
    fixture.plugin().setInstallReply(std::nullopt);
    // The error of the refused attempt must be gone after a successful one, even though nothing
    // else reset it in between.
    runTask(companion.installOrUpdatePlugin({}, false));
    QCOMPARE(companion.error(), std::nullopt);
}

void CompanionOperationsTest::updateOrder_data()
{
    // The rows fix the order rule: the listed bots other than "default" keep their order and
    // "default" comes last, added when the list does not name it.
    QTest::addColumn<QList<AgentProfile>>("profiles");
    QTest::addColumn<QStringList>("updated");
    QTest::addColumn<QStringList>("progress");
    // An empty list still means one update, for the default bot, shown under the stand-by label
    // "Default bot".
    QTest::newRow("no bots") << QList<AgentProfile>() << QStringList{u"default"_s}
                             << QStringList{u"Updating Default bot…"_s};
    // Given default, coder, writer, the requests go out as coder, writer, default. The progress
    // text uses the name from the list, so the default bot appears as "Main".
    QTest::newRow("default listed first")
        << QList<AgentProfile>{profile(u"default"_s, u"Main"_s), profile(u"coder"_s, u"Coder"_s),
               profile(u"writer"_s, u"Writer"_s)}
        << QStringList{u"coder"_s, u"writer"_s, u"default"_s}
        << QStringList{u"Updating Coder…"_s, u"Updating Writer…"_s, u"Updating Main…"_s};
    // Tags in a bot's name are shown unchanged, and the unlisted default bot is added after it.
    QTest::newRow("no default bot listed")
        << QList<AgentProfile>{profile(u"coder"_s, u"<b>Coder</b>"_s)} << QStringList{u"coder"_s, u"default"_s}
        << QStringList{u"Updating <b>Coder</b>…"_s, u"Updating Default bot…"_s};
}

void CompanionOperationsTest::updateOrder()
{
    QFETCH(QList<AgentProfile>, profiles);
    QFETCH(QStringList, updated);
    QFETCH(QStringList, progress);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    QStringList shown;
    // Cleared values are skipped here, so the list holds one text per bot and can be compared with
    // the row directly.
    connect(&companion, &CompanionModel::installationProgressChanged, &companion, [&] {
        if (companion.installationProgress())
            shown.append(*companion.installationProgress());
    });
    fixture.runOnClock(companion.installOrUpdatePlugin(profiles, true));
    QCOMPARE(companion.error(), std::nullopt);
    QCOMPARE(updatedProfiles(fixture.server()), updated);
    QCOMPARE(shown, progress);
    // The revision and the approval of Python dependencies must be in the request of each bot, not
    // just in the first one.
    for (const HttpRequest &request : fixture.server().requestsTo("POST", updatesPath)) {
        const JSONValue body = JSONValue::parse(request.body);
        QCOMPARE(body[u"revision"].string(), QString::fromLatin1(CompanionPluginSettings::revision));
        QCOMPARE(body[u"approve_python_dependencies"].boolValue(), true);
    }
    QCOMPARE(companion.installedVersion(), u"0.6.0"_s);
    QVERIFY(companion.gatewayNeedsRestart());
    QVERIFY(companion.dashboardNeedsRestart());
    QVERIFY(!companion.isInstalling());
}

void CompanionOperationsTest::updateReceipts_data()
{
    // runningReads is how many receipt reads answer "running" before the outcome appears, and -1
    // means the outcome never appears. statusReads is the total number of receipt reads expected
    // over all bots in the row.
    QTest::addColumn<int>("runningReads");
    QTest::addColumn<std::optional<QString>>("failure");
    QTest::addColumn<QStringList>("updated");
    QTest::addColumn<int>("statusReads");
    QTest::addColumn<std::optional<QString>>("error");
    // Each bot takes 3 running reads and 1 final read, so coder and default together make 8.
    QTest::newRow("running, then complete")
        << 3 << std::optional<QString>() << QStringList{u"coder"_s, u"default"_s} << 8 << std::optional<QString>();
    // Two running reads and the failed one make 3. The failure ends the whole run, so the default
    // bot is never sent an update.
    QTest::newRow("running, then failed")
        << 2 << std::optional<QString>(u"pip said <no>"_s) << QStringList{u"coder"_s} << 3
        << std::optional<QString>(
               u"Voderi (409): Update for Coder was not confirmed (pip said <no>). Check Voderi before starting another update."_s);
    // The model gives up on a receipt after 60 reads and quotes the last state it saw, "running",
    // as the reason. The default bot is not started after that.
    QTest::newRow("still running after 60 reads")
        << -1 << std::optional<QString>() << QStringList{u"coder"_s} << 60
        << std::optional<QString>(
               u"Voderi (409): Update for Coder was not confirmed (running). Check Voderi before starting another update."_s);
}

void CompanionOperationsTest::updateReceipts()
{
    QFETCH(int, runningReads);
    QFETCH(std::optional<QString>, failure);
    QFETCH(QStringList, updated);
    QFETCH(int, statusReads);
    QFETCH(std::optional<QString>, error);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    fixture.plugin().setUpdateRunningReads(runningReads);
    fixture.plugin().setUpdateFailure(failure);
    // Listing coder alone yields two updates on success, because the default bot is added. That
    // makes it visible whether a failure on the first bot stops the second.
    fixture.runOnClock(companion.installOrUpdatePlugin({profile(u"coder"_s, u"Coder"_s)}, true));
    QCOMPARE(companion.error(), error);
    QCOMPARE(updatedProfiles(fixture.server()), updated);
    int reads = 0;
    // The trailing slash limits the count to reads of single receipts, leaving out the POST
    // requests that start the updates.
    for (const HttpRequest &request : fixture.server().requests())
        reads += request.method == "GET" && request.path.startsWith(updatesPath + '/');
    QCOMPARE(reads, statusReads);
    // The installed version is recorded just when the run ended without an error, so both sides
    // must be true or both false.
    QCOMPARE(companion.installedVersion() == u"0.6.0"_s, !error);
}

void CompanionOperationsTest::lostUpdateReplyRecoveredThroughItsReceipt()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    // The update is taken, but its answer never arrives (the transport tries twice).
    fixture.server().injectFault(SimFault::lostReply(), 2, u"api/plugins/vellastrom/updates"_s, "POST");
    fixture.runOnClock(companion.installOrUpdatePlugin({profile(u"coder"_s, u"Coder"_s)}, true));
    QCOMPARE(companion.error(), std::nullopt);
    // The lost request may have been sent again; every bot was updated once it was answered.
    QStringList updated = updatedProfiles(fixture.server());
    // Dropping repeats keeps the first occurrence of each bot, so the order coder, default can
    // still be checked.
    updated.removeDuplicates();
    QCOMPARE(updated, QStringList({u"coder"_s, u"default"_s}));
    QCOMPARE(companion.installedVersion(), u"0.6.0"_s);

    // When the receipt cannot be read either, the update request's failure is told.
    CompanionFixture lost;
    runTask(lost.companion->refreshCapabilities());
    // Two drops use up both tries of the transport. The bot list below is empty, so the default
    // bot's update is the single one affected.
    lost.server().injectFault(SimFault::drop(), 2, u"api/plugins/vellastrom/updates"_s, "POST");
    // The slash at the end of the pattern aims this fault at the receipt read and not at the
    // update request itself.
    lost.server().injectFault(
        SimFault::withStatus(404, R"({"detail": "unknown_update"})"), 1, u"api/plugins/vellastrom/updates/"_s, "GET");
    lost.runOnClock(lost.companion->installOrUpdatePlugin({}, true));
    QVERIFY(lost.companion->error());
    // The 404 from the receipt is secondary: its detail must not take the place of the failure
    // that started the recovery.
    QVERIFY(!lost.companion->error()->contains(u"unknown_update"_s));
    QCOMPARE(lost.companion->installedVersion(), std::nullopt);
}

void CompanionOperationsTest::updateOfAnOldPluginNeedsTheCommand()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    // The edit has to come before the refresh, because the model judges the updater by the
    // capabilities it last read.
    fixture.editCapabilities(u"updater/protocol"_s, JSONValue(0));
    runTask(companion.refreshCapabilities());
    QSignalSpy installing(&companion, &CompanionModel::isInstallingChanged);
    // Clears away the requests made by the refresh, so the empty log below speaks for the update
    // call alone.
    fixture.server().clearRequests();
    runTask(companion.installOrUpdatePlugin({profile(u"coder"_s, u"Coder"_s)}, true));
    QCOMPARE(companion.error(),
        u"This older plugin needs one server-side upgrade with Python dependency approval. Use the command shown "
        u"below, restart the Voderi dashboard, then check connection."_s);
    // The refusal comes before the model marks itself as installing, so observers see no brief
    // change of state and the server is not contacted.
    QCOMPARE(installing.count(), 0);
    QVERIFY(fixture.server().requests().isEmpty());
}

void CompanionOperationsTest::oneOperationAtATime()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    // The delayed answer holds the first update open while the other operations are tried against
    // it.
    fixture.server().injectFault(SimFault::delay(300), 1, u"api/plugins/vellastrom/updates"_s, "POST");
    StartedTask<void> update(companion.installOrUpdatePlugin({}, true));
    // The task runs up to its first wait as soon as it is started, so the busy state is already
    // set here without any events being handled.
    QVERIFY(companion.isInstalling());
    fixture.server().clearRequests();
    QSignalSpy restarting(&companion, &CompanionModel::isRestartingChanged);
    QSignalSpy checking(&companion, &CompanionModel::isCheckingChanged);
    // These four calls must return at once while the update runs. The spies catch even a short
    // change of the restarting or checking state, which a look at the final values would miss.
    runTask(companion.installOrUpdatePlugin({}, false));
    runTask(companion.restartGateway());
    runTask(companion.restartDashboard());
    runTask(companion.refreshCapabilities());
    QCOMPARE(restarting.count(), 0);
    QCOMPARE(checking.count(), 0);
    // Leaves time for a request sent by mistake to reach the server, since counting straight away
    // could pass too early.
    QTest::qWait(50);
    QCOMPARE(fixture.requests("POST", installPath), 0);
    QCOMPARE(fixture.requests("POST", "/api/gateway/restart"), 0);
    QCOMPARE(fixture.requests("POST", restartPath), 0);
    QCOMPARE(fixture.requests("GET", "/api/plugins/vellastrom/capabilities"), 0);
    // The update may sleep on the test clock between reads, so each turn moves it on by one second
    // and then lets pending network events through.
    while (!update.isDone()) {
        fixture.clock->advance(std::chrono::seconds(1));
        detail::waitForEvents();
    }
    update.result();
    // The calls turned away above must not have left an error behind on the running update.
    QCOMPARE(companion.error(), std::nullopt);

    // And no installation while a restart runs.
    fixture.server().gatewayRestart().setScript({.runningPolls = 3});
    StartedTask<void> restart(companion.restartGateway());
    QVERIFY(companion.isRestarting());
    QSignalSpy installing(&companion, &CompanionModel::isInstallingChanged);
    runTask(companion.installOrUpdatePlugin({}, true));
    QCOMPARE(installing.count(), 0);
    while (!restart.isDone()) {
        fixture.clock->advance(std::chrono::seconds(1));
        detail::waitForEvents();
    }
    QCOMPARE(companion.restartNotice(), u"Gateway restarted."_s);
}

void CompanionOperationsTest::cancellingStopsAtOnce()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());

    // An update whose receipt stays "running".
    fixture.plugin().setUpdateRunningReads(-1);
    StartedTask<void> update(companion.installOrUpdatePlugin({profile(u"coder"_s, u"Coder"_s)}, true));
    // One pending sleep means that the update has sent its request, read "running" and is now
    // waiting for the next read. The clock is not moved from here on, so the operation stays at
    // exactly this point.
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    companion.cancelOperation();
    // The task ends although the clock stands still, which shows that cancelling breaks off the
    // sleep and does not wait for it to run out.
    update.result();
    QCOMPARE(companion.error(), u"The operation was cancelled."_s);
    QVERIFY(!companion.isInstalling());
    QCOMPARE(companion.installationProgress(), std::nullopt);
    // The default bot was next in line and must not be started after the cancellation.
    QCOMPARE(updatedProfiles(fixture.server()), QStringList{u"coder"_s});

    // A gateway restart that is never confirmed.
    fixture.server().gatewayRestart().setScript({.runningPolls = -1});
    StartedTask<void> gateway(companion.restartGateway());
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(companion.restartProgress(), u"Restarting gateway…"_s);
    companion.cancelOperation();
    gateway.result();
    // A cancelled restart reports through restartError, while a cancelled installation or update
    // reports through error.
    QCOMPARE(companion.restartError(), u"The operation was cancelled."_s);
    QVERIFY(!companion.isRestarting());
    QCOMPARE(companion.restartProgress(), std::nullopt);

    // A dashboard that does not come back.
    fixture.plugin().setRestartStartsInstance(false);
    StartedTask<void> dashboard(companion.restartDashboard());
    QVERIFY(spinUntil([&] { return fixture.clock->pendingSleepCount() == 1; }));
    QCOMPARE(companion.restartProgress(), u"Restarting dashboard and reconnecting…"_s);
    companion.cancelOperation();
    dashboard.result();
    QCOMPARE(companion.restartError(), u"The operation was cancelled."_s);
    QVERIFY(!companion.isRestarting());

    // Cancelling with nothing running changes nothing.
    companion.cancelOperation();
    runTask(companion.refreshCapabilities());
    QVERIFY(companion.capabilities());
}

void CompanionOperationsTest::gatewayRestart_data()
{
    // Each row expects either a notice or an error, never both. A negative runningPolls keeps the
    // restart running until the model gives up.
    QTest::addColumn<SimGatewayRestart::Script>("script");
    QTest::addColumn<std::optional<QString>>("notice");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::newRow("confirmed") << SimGatewayRestart::Script{.runningPolls = 2}
                               << std::optional<QString>(u"Gateway restarted."_s) << std::optional<QString>();
    QTest::newRow("failed") << SimGatewayRestart::Script{.exitCode = 1} << std::optional<QString>()
                            << std::optional<QString>(
                                   u"Voderi (409): Gateway restart failed. Check the gateway log in Voderi."_s);
    QTest::newRow("changed hands")
        << SimGatewayRestart::Script{.changesPid = true} << std::optional<QString>()
        << std::optional<QString>(
               u"Voderi (409): Gateway restart changed on the server. Check Voderi before trying again."_s);
    QTest::newRow("not confirmed")
        << SimGatewayRestart::Script{.runningPolls = -1} << std::optional<QString>()
        << std::optional<QString>(
               u"Voderi (409): Gateway restart has not been confirmed. Check Voderi before trying again."_s);
}

void CompanionOperationsTest::gatewayRestart()
{
    QFETCH(SimGatewayRestart::Script, script);
    QFETCH(std::optional<QString>, notice);
    QFETCH(std::optional<QString>, error);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    // An update comes first to raise both restart flags, otherwise the test could not see the
    // gateway flag being cleared.
    fixture.runOnClock(companion.installOrUpdatePlugin({}, true));
    QVERIFY(companion.gatewayNeedsRestart());
    fixture.server().gatewayRestart().setScript(script);
    fixture.runOnClock(companion.restartGateway());
    // One entry is expected whatever the outcome, so a restart that failed or was not confirmed is
    // not requested a second time.
    QCOMPARE(fixture.server().gatewayRestart().restartedProfiles(), QStringList{u"default"_s});
    QCOMPARE(companion.restartNotice(), notice);
    QCOMPARE(companion.restartError(), error);
    // The flag falls when the restart is confirmed. After an error it stays up, so the user is
    // still told that a restart is due.
    QCOMPARE(companion.gatewayNeedsRestart(), !notice);
    // Restarting the gateway says nothing about the dashboard, whose own flag must stay up.
    QVERIFY(companion.dashboardNeedsRestart());
}

void CompanionOperationsTest::dashboardRestartNeedsAPlan_data()
{
    // The situation names the setup step that the test applies, and the text need not match the
    // row name.
    QTest::addColumn<QString>("situation");
    QTest::newRow("no capabilities") << u"no capabilities"_s;
    QTest::newRow("no plan") << u"no plan"_s;
    QTest::newRow("restart not available") << u"not available"_s;
    QTest::newRow("plan without instance") << u"no instance"_s;
}

void CompanionOperationsTest::dashboardRestartNeedsAPlan()
{
    QFETCH(QString, situation);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    // The server-side changes are made before the refresh so that the model reads them into its
    // plan.
    if (situation == u"not available")
        fixture.plugin().setRestartAvailable(false);
    if (situation == u"no plan")
        fixture.editCapabilities(u"lifecycle"_s, std::nullopt);
    if (situation != u"no capabilities")
        runTask(companion.refreshCapabilities());
    // This case changes the plan inside the model after the refresh, which must have run first for
    // there to be a plan to copy.
    if (situation == u"no instance") {
        DashboardRestartPlan plan = *companion.restartPlan();
        plan.restartAvailable = false;
        plan.instanceID.reset();
        companion.setRestartPlan(plan);
    }
    fixture.server().clearRequests();
    QSignalSpy restarting(&companion, &CompanionModel::isRestartingChanged);
    runTask(companion.restartDashboard());
    // With no usable plan the call returns without entering the restarting state and without
    // sending anything.
    QCOMPARE(restarting.count(), 0);
    QVERIFY(fixture.server().requests().isEmpty());
}

void CompanionOperationsTest::dashboardRestart_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<std::optional<QString>>("notice");
    QTest::addColumn<std::optional<QString>>("error");
    // storesNewCapabilities tells whether the model takes over what it read after the restart, and
    // needsRestart whether the dashboard flag stays up.
    QTest::addColumn<bool>("storesNewCapabilities");
    QTest::addColumn<bool>("needsRestart");
    QTest::newRow("back as a new instance")
        << u"answered"_s << std::optional<QString>(u"Dashboard restarted and reconnected."_s)
        << std::optional<QString>() << true << false;
    QTest::newRow("request timed out, back as a new instance")
        << u"reply lost"_s << std::optional<QString>(u"Dashboard restarted and reconnected."_s)
        << std::optional<QString>() << true << false;
    QTest::newRow("slow to come back") << u"slow"_s << std::optional<QString>(u"Dashboard restarted and reconnected."_s)
                                       << std::optional<QString>() << true << false;
    // When the server or the account differs, the model keeps its old capabilities and plan,
    // because the answer does not belong to the dashboard it restarted.
    QTest::newRow("another server answers")
        << u"other server"_s << std::optional<QString>()
        << std::optional<QString>(
               u"Voderi (409): The reconnected server identity changed. Check your connection settings."_s)
        << false << true;
    QTest::newRow("another account answers")
        << u"other account"_s << std::optional<QString>()
        << std::optional<QString>(
               u"Voderi (409): The reconnected server identity changed. Check your connection settings."_s)
        << false << true;
    // Here the restart itself worked, so the new state is stored, but the wrong plugin version
    // still counts as an error and leaves the flag up.
    QTest::newRow("another plugin version")
        << u"other version"_s << std::optional<QString>()
        << std::optional<QString>(u"Voderi (409): The dashboard restarted but is still loading a different plugin "
                                  u"version. Check the plugin installation on Voderi."_s)
        << true << true;
    QTest::newRow("the old instance stays")
        << u"old instance"_s << std::optional<QString>()
        << std::optional<QString>(
               u"Voderi (409): Dashboard restart has not been confirmed. Check its host service before trying again."_s)
        << false << true;
}

void CompanionOperationsTest::dashboardRestart()
{
    QFETCH(QString, situation);
    QFETCH(std::optional<QString>, notice);
    QFETCH(std::optional<QString>, error);
    QFETCH(bool, storesNewCapabilities);
    QFETCH(bool, needsRestart);
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    // The update raises both flags, so the checks below can tell that the dashboard's is cleared
    // and the gateway's is left alone.
    fixture.runOnClock(companion.installOrUpdatePlugin({}, true));
    QVERIFY(companion.dashboardNeedsRestart());
    // Both are copied before the restart, because the model may replace its own values during it.
    const CompanionCapabilities before = *companion.capabilities();
    const DashboardRestartPlan planBefore = *companion.restartPlan();

    // Both tries of the transport lose their reply, yet the restart must still succeed, since a
    // new instance proves that the request was carried out.
    if (situation == u"reply lost")
        fixture.server().injectFault(SimFault::lostReply(), 2, u"api/plugins/vellastrom/lifecycle/dashboard"_s);
    if (situation == u"slow") {
        // The plugin is not there for the first checks.
        fixture.server().injectFault(SimFault::drop(), 6, u"api/plugins/vellastrom/lifecycle"_s, "GET");
        // Once the lifecycle answers again, the capabilities still fail twice with 502, so the
        // model has to keep trying at this second step too.
        fixture.server().injectFault(
            SimFault::withStatus(502, R"({"detail": "starting"})"), 2, u"api/plugins/vellastrom/capabilities"_s);
    }
    // This edit and the two after it follow the refresh on purpose: the model still holds the
    // former values and can notice the difference when it reconnects.
    if (situation == u"other server")
        fixture.editCapabilities(u"server_id"_s, JSONValue(uuidText(QUuid::createUuid())));
    if (situation == u"other account")
        fixture.editCapabilities(u"account_id"_s, JSONValue(u"someone-else"_s));
    if (situation == u"other version")
        fixture.editCapabilities(u"version"_s, JSONValue(u"0.5.9"_s));
    if (situation == u"old instance")
        fixture.plugin().setRestartStartsInstance(false);
    // Empties the log, so that the count of lifecycle reads and the first restart request below
    // belong to this restart alone.
    fixture.server().clearRequests();

    fixture.runOnClock(companion.restartDashboard());
    QCOMPARE(companion.restartNotice(), notice);
    QCOMPARE(companion.restartError(), error);
    QCOMPARE(companion.dashboardNeedsRestart(), needsRestart);
    QVERIFY(companion.gatewayNeedsRestart());
    QVERIFY(!companion.isRestarting());
    QCOMPARE(companion.restartProgress(), std::nullopt);
    // After a normal restart the capabilities read again equal the old ones, so a difference can
    // be seen just in the row with another version.
    QCOMPARE(companion.capabilities() != before, storesNewCapabilities && situation == u"other version");
    // The plan carries the instance, which changes with a restart, so it shows in every row
    // whether the new state was stored.
    QCOMPARE(companion.restartPlan() != planBefore, storesNewCapabilities);
    // With the old instance still answering, the model reads the lifecycle 60 times before it
    // gives up.
    if (situation == u"old instance")
        QCOMPARE(fixture.requests("GET", lifecyclePath), 60);
    const JSONValue request = JSONValue::parse(fixture.server().requestsTo("POST", restartPath).value(0).body);
    // The request names the instance from the plan read before the restart, which lets the server
    // refuse when another one is running by then.
    QCOMPARE(request[u"expected_instance"].string(), planBefore.instanceID);
    QCOMPARE(request[u"interrupt"].boolValue(), true);
}

void CompanionOperationsTest::refusedDashboardRestartReadsNoPlan()
{
    CompanionFixture fixture;
    CompanionModel &companion = *fixture.companion;
    runTask(companion.refreshCapabilities());
    // The fault covers a single request, so the error below also shows that a 403 is not tried
    // again.
    fixture.server().injectFault(
        SimFault::withStatus(403, R"({"detail": "forbidden"})"), 1, u"api/plugins/vellastrom/lifecycle/dashboard"_s);
    fixture.server().clearRequests();
    fixture.runOnClock(companion.restartDashboard());
    QCOMPARE(companion.restartError(),
        u"Sign-in failed or your session expired. Check your credentials in Connection settings."_s);
    // A refused request started no restart, so there is nothing to wait for: no lifecycle read is
    // made and the test clock has not moved.
    QCOMPARE(fixture.requests("GET", lifecyclePath), 0);
    QCOMPARE(fixture.clock->now(), Clock::Duration(0));

    // A refusal in the reply itself ends it the same way.
    fixture.plugin().instanceID() = QString(64, u'a');
    fixture.runOnClock(companion.restartDashboard());
    QCOMPARE(companion.restartError(), u"Voderi (409): The dashboard instance has changed."_s);
    // The log was not cleared between the two attempts, so a count of zero covers both.
    QCOMPARE(fixture.requests("GET", lifecyclePath), 0);
}

// The tests need an event loop but no GUI application. The class with Q_OBJECT is defined in this
// source file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(CompanionOperationsTest)
#include "tst_companionoperations.moc"
