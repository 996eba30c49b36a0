// The settings window's companion pane against voderi-sim, driven by objectName, in each state:
// not installed, installing, current, outdated and too old to update itself, restarting with a
// Cancel, failures, and bot icons that conflict; with the texts of its rows and confirmations
// checked as tables. Names, reasons and errors from the server hold markup. Any QML warning fails.
#include "CompanionPaneFixture.h"
#include "companion/CompanionPluginSettings.h"
#include "companionscreens/CompanionSettings.h"
#include "support/IsolatedText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickStyle>
#include <QTest>

using namespace Qt::StringLiterals;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// Both buttons have their room in the window, the first left of the second: a click on one
// never lands on the other.
void verifySideBySide(const QString &first, const QString &second)
{
    // A failed check in this helper returns from the helper and not from the test that called it,
    // so a caller that must stop on failure has to look for itself.
    QQuickItem *left = QuickTestSupport::findItem(first);
    QQuickItem *right = QuickTestSupport::findItem(second);
    QVERIFY(left && right);
    // The geometry below means something only once the layout has placed the items; read earlier,
    // a button could still have no size or sit at the origin.
    waitForLayout(right);
    // Scene coordinates put both rectangles in one frame, so they can be compared even when the
    // buttons have different parents.
    const QRectF leftRect = left->mapRectToScene(QRectF(0, 0, left->width(), left->height()));
    const QRectF rightRect = right->mapRectToScene(QRectF(0, 0, right->width(), right->height()));
    // A button of zero width or height would pass the comparison below without having any room, so
    // that case is ruled out first.
    QVERIFY(!leftRect.isEmpty() && !rightRect.isEmpty());
    const auto place = [](const QRectF &rect) {
        return u"(%1, %2) %3 × %4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    // Edges may touch: a left button from 0 to 100 and a right one from 100 to 180 pass, while one
    // starting at 99 fails. Both places go into the message so that a failure can be read without
    // running the test again.
    QVERIFY2(leftRect.right() <= rightRect.left(),
        qPrintable(u"%1 at %2 overlaps %3 at %4"_s.arg(first, place(leftRect), second, place(rightRect))));
    // The pane scrolls up and down, never sideways.
    QVERIFY(leftRect.left() >= 0 && rightRect.right() <= left->window()->width());
}

// Opens the install confirmation and checks its texts; the message names the server as the user
// named it and ends with what the server will fetch and install.
void verifyInstallConfirmation(
    const CompanionPaneFixture &fixture, const QString &title, const QString &message, const QString &button)
{
    // The dialog is left open on return. The caller goes on with confirm() on the dialog's cancel
    // or confirm button.
    clickEnabled(u"companion.install"_s);
    QVERIFY(spinUntil([] { return isOpen(u"companion.installConfirmation"_s); }));
    QCOMPARE(findObject(u"companion.installConfirmation"_s)->property("title").toString(), title);
    // Callers pass a message with a %1 for the server's name. Only that part goes through arg();
    // the repository and revision are appended afterward, so a percent sign in them would not be
    // taken for a placeholder. Both come from the constants in CompanionPluginSettings, so pinning
    // another commit needs no change here.
    QCOMPARE(text(u"companion.installConfirmation.message"_s),
        message.arg(isolatedText(fixture.connectionName())) + u"\n\nThe server will fetch the plugin from "_s
            + QLatin1StringView(CompanionPluginSettings::repository) + u" at commit "_s
            + QLatin1StringView(CompanionPluginSettings::revision) + u" and install its Python dependencies."_s);
    QCOMPARE(text(u"companion.install.confirm"_s), button);
}

// Shared by the install test, the update test and the "both" row of the restart table, so a change
// of the pane's wording is made here once.
const QString bothRestartsText = u"Installed. Restart the Voderi dashboard and gateway, then check again."_s;

} // namespace

// Each test builds a CompanionPaneFixture of its own, so no simulator or plugin state carries over
// from one test, or one table row, to the next. The usual order within a test is to set up the
// simulated plugin, open the pane, then drive it by objectName and compare both the visible rows
// and the requests the simulator received.
class CompanionSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Quick Controls takes its style before the first QML that imports it is loaded, so this
    // has to run ahead of any fixture.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    // Warnings left from earlier are discarded before the failing mode is switched on, so a test
    // answers only for its own.
    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    // Runs after the test's local fixture has been destroyed, so warnings raised while the window
    // and application are torn down count too. Pending events are drained first; otherwise a
    // warning from deferred work would be charged to the next test or missed.
    void cleanup()
    {
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void notInstalledThenInstalling();
    void currentPlugin();
    void restartButtonsAfterAReadOnAnotherPane();
    void outdatedPlugin();
    void tooOldToUpdateItself();
    void restartRunningWithCancel();
    void restarts();
    void failures();
    void iconConflicts();
    // Qt Test calls the function with the _data suffix first and then runs the one without it once
    // for each row.
    void restartNeededTexts_data();
    void restartNeededTexts();
    void restartUnavailableTexts_data();
    void restartUnavailableTexts();
};

void CompanionSettingsTest::notInstalledThenInstalling()
{
    CompanionPaneFixture fixture;
    // Has to come before open(), since the pane's first read decides which state it shows.
    fixture.plugin().setInstalled(false);
    fixture.open();
    QVERIFY(isShown(u"companion.invitation"_s));
    QCOMPARE(text(u"companion.invitation"_s), u"Add job delivery, icon sync and notifications to this server."_s);
    QCOMPARE(text(u"companion.install"_s), u"Install plugin"_s);
    QVERIFY(isShown(u"companion.refresh"_s));
    QVERIFY(isShown(u"companion.source"_s));
    for (const QString &hidden :
        {u"companion.version"_s, u"companion.connected"_s, u"companion.restartNeeded"_s, u"companion.error"_s,
            u"companion.restartGateway"_s, u"companion.avatarSync"_s, u"companion.bootstrapCopy"_s})
        QVERIFY2(!isShown(hidden), qPrintable(hidden));

    // Cancelling the confirmation sends nothing.
    verifyInstallConfirmation(fixture, u"Install Vellastrom plugin?"_s,
        u"Install the public Vellastrom plugin on %1 for job delivery, icon sync and notifications, including its "
        u"cryptography Python dependency. Restart the Voderi dashboard and gateways afterward."_s,
        u"Install"_s);
    confirm(u"companion.installConfirmation"_s, u"companion.installConfirmation.cancel"_s);
    // An absence can't be waited for, so a request sent by mistake gets a moment to reach the
    // simulator before the count is compared with zero.
    QTest::qWait(50);
    QCOMPARE(fixture.sim->requestCount("POST", "/api/dashboard/agent-plugins/install"), 0);

    // Installing: its progress, a Cancel, and nothing else to start.
    fixture.sim->injectFault(SimFault::delay(800), 1, u"api/dashboard/agent-plugins/install"_s);
    clickEnabled(u"companion.install"_s);
    confirm(u"companion.installConfirmation"_s, u"companion.install.confirm"_s);
    // The 800 ms delay on the install request holds the installation in progress long enough for
    // its row, its Cancel and the disabled buttons to be checked. Without it the installation
    // could be over before these lines run.
    QVERIFY(spinUntil([] { return isShown(u"companion.installationProgress"_s); }));
    QCOMPARE(text(u"companion.installationProgress.text"_s), u"Installing plugin…"_s);
    QVERIFY(isShown(u"companion.install.cancel"_s));
    QVERIFY(!isEnabled(u"companion.install"_s));
    QVERIFY(!isEnabled(u"companion.refresh"_s));

    // Installed: both services must restart, and the plugin is there.
    fixture.settle();
    QVERIFY(!isShown(u"companion.installationProgress"_s));
    QCOMPARE(text(u"companion.restartNeeded"_s), bothRestartsText);
    QVERIFY(!isShown(u"companion.invitation"_s));
    QCOMPARE(text(u"companion.version.value"_s), u"0.6.0"_s);
    // The installed version has a row of its own after an installation; currentPlugin() checks
    // that the row is absent when the plugin was merely found there.
    QCOMPARE(text(u"companion.installedVersion.value"_s), u"0.6.0"_s);
    QVERIFY(isShown(u"companion.connected"_s));
    QVERIFY(isShown(u"companion.channelReady"_s));
    // The same button, under the same objectName, changes its text once the plugin's capabilities
    // are loaded.
    QCOMPARE(text(u"companion.install"_s), u"Update plugin"_s);
    QVERIFY(isShown(u"companion.restartGateway"_s));
    QVERIFY(isShown(u"companion.avatarSync"_s));
    // Installing ends with enabling the plugin for the bots. One request carries the three profile
    // ids, with the default profile last, whereas an update sends one request for each profile, as
    // currentPlugin() checks.
    const JSONValue enable
        = JSONValue::parse(fixture.sim->requestsTo("POST", "/api/plugins/vellastrom/profiles/enable").value(0).body);
    QCOMPARE(enable[u"profile_ids"], JSONValue(JSONArray{u"coder"_s, u"writer"_s, u"default"_s}));
}

void CompanionSettingsTest::currentPlugin()
{
    CompanionPaneFixture fixture;
    const QString version = fixture.markupText(u"plugin version"_s);
    // The version is as much the server's text as a name is, so it is replaced with markup to
    // prove that the row shows it literally.
    fixture.plugin().capabilities() = withMember(fixture.plugin().capabilities(), u"version"_s, JSONValue(version));
    fixture.open();
    QCOMPARE(text(u"companion.version.value"_s), version);
    QVERIFY(isShown(u"companion.connected"_s));
    QCOMPARE(text(u"companion.channelReady.text"_s), u"Job delivery channel available"_s);
    QVERIFY(!isShown(u"companion.updateNeeded"_s));
    QVERIFY(!isShown(u"companion.installedVersion"_s));
    QVERIFY(!isShown(u"companion.restartNeeded"_s));
    QVERIFY(!isShown(u"companion.invitation"_s));
    QVERIFY(isShown(u"companion.restartDashboard"_s));
    QVERIFY(!isShown(u"companion.restartUnavailable"_s));
    // Both restart buttons are visible in this state, which makes it the plain case for the
    // layout; the next test covers the harder one.
    verifySideBySide(u"companion.restartGateway"_s, u"companion.restartDashboard"_s);
    QCOMPARE(text(u"companion.avatarStatus.text"_s), u"Bot icons are synced"_s);
    fixture.verifyPlainText();

    // Loaded capabilities make the same button an update.
    verifyInstallConfirmation(fixture, u"Update Vellastrom plugin?"_s,
        u"Replace Vellastrom plugin files on %1 and its bots with the reviewed version, and approve Voderi preparing "
        u"its cryptography Python dependency. Plugin data is retained. Restart the Voderi dashboard and gateways "
        u"afterward."_s,
        u"Update"_s);
    confirm(u"companion.installConfirmation"_s, u"companion.install.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.installationProgress"_s); }));
    fixture.settle();
    QCOMPARE(text(u"companion.restartNeeded"_s), bothRestartsText);
    QStringList updated;
    // Collects the profile of each update request in the order of arrival. The dereference needs
    // every body to hold a profile_id that is a string.
    for (const HttpRequest &request : fixture.sim->requestsTo("POST", "/api/plugins/vellastrom/updates"))
        updated.append(*JSONValue::parse(request.body)[u"profile_id"].string());
    // The list comparison checks number and order at once: a profile updated twice, left out or
    // moved ahead of another fails it.
    QCOMPARE(updated, QStringList({u"coder"_s, u"writer"_s, u"default"_s}));
    fixture.verifyPlainText();
}

// The workspace window reads the companion while the settings window shows another pane: the
// restart section and its dashboard button become visible on a pane that is hidden, and are laid
// out when it shows.
void CompanionSettingsTest::restartButtonsAfterAReadOnAnotherPane()
{
    CompanionPaneFixture fixture;
    // Opening on another pane keeps the companion pane hidden during the read that follows.
    fixture.open(u"general"_s);
    // Reads through the companion itself and not through the pane's button, as the workspace
    // window would.
    runTask(fixture.companion()->refreshCapabilities());
    // The bindings must react while the pane is still hidden; switching panes first would turn
    // this into the ordinary case, where the section appears on a visible pane.
    drainEvents();
    fixture.model().setSettingsPane(u"companion"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.restartDashboard"_s); }));
    // Checked twice on purpose: as soon as the dashboard button is shown, and again after
    // everything has settled, so that neither the first layout nor a later pass may put the
    // buttons on top of each other.
    verifySideBySide(u"companion.restartGateway"_s, u"companion.restartDashboard"_s);
    fixture.settle();
    verifySideBySide(u"companion.restartGateway"_s, u"companion.restartDashboard"_s);
}

void CompanionSettingsTest::outdatedPlugin()
{
    CompanionPaneFixture fixture;
    // An empty optional stands for a capability the plugin doesn't report. Lacking this one is
    // enough to call the plugin outdated, yet it can still update itself, so the install button
    // stays.
    fixture.plugin().capabilities()
        = withMember(fixture.plugin().capabilities(), u"push_preview"_s, std::optional<JSONValue>());
    fixture.open();
    QCOMPARE(text(u"companion.updateNeeded"_s),
        u"Update the plugin to enable the latest Vellastrom integration features."_s);
    QVERIFY(!isShown(u"companion.channelReady"_s));
    QVERIFY(isShown(u"companion.install"_s));
    QVERIFY(!isShown(u"companion.bootstrapRequired"_s));
}

void CompanionSettingsTest::tooOldToUpdateItself()
{
    CompanionPaneFixture fixture;
    // Without the updater capability the pane can't offer an update through the server. It hides
    // the install button and shows a command to be run by hand instead.
    fixture.plugin().capabilities() = withMember(fixture.plugin().capabilities(), u"updater"_s, std::nullopt);
    fixture.open();
    QVERIFY(isShown(u"companion.bootstrapRequired"_s));
    QCOMPARE(text(u"companion.bootstrapCommand"_s), CompanionSettings::upgradeCommand());
    QVERIFY(!isShown(u"companion.install"_s));
    QVERIFY(isShown(u"companion.refresh"_s));

    // Known text is put on the clipboard first, so the comparison can't pass on a command left
    // there by an earlier run.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    clickEnabled(u"companion.bootstrapCopy"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), CompanionSettings::upgradeCommand());
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    // Plain text must be the sole format offered; a copy made from rich text would also bring an
    // HTML form. The mime data belongs to the clipboard and must not be deleted here.
    QCOMPARE(copied->formats(), QStringList{u"text/plain"_s});
}

void CompanionSettingsTest::restartRunningWithCancel()
{
    CompanionPaneFixture fixture;
    fixture.open();
    // This test needs a restart that doesn't finish by itself, so that Cancel is what ends it;
    // restarts() uses 0 to have it finish.
    fixture.sim->gatewayRestart().setScript({.runningPolls = -1});
    clickEnabled(u"companion.restartGateway"_s);
    QVERIFY(spinUntil([] { return isOpen(u"companion.gatewayConfirmation"_s); }));
    QCOMPARE(text(u"companion.gatewayConfirmation.message"_s),
        u"Restart this server’s default gateway to load the plugin. Active agent work may be interrupted."_s);
    confirm(u"companion.gatewayConfirmation"_s, u"companion.restartGateway.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.restartProgress"_s); }));
    QCOMPARE(text(u"companion.restartProgress.text"_s), u"Restarting gateway…"_s);
    QVERIFY(isShown(u"companion.restart.cancel"_s));
    // While a restart runs, neither another restart nor an update may be started.
    QVERIFY(!isEnabled(u"companion.restartGateway"_s));
    QVERIFY(!isEnabled(u"companion.restartDashboard"_s));
    QVERIFY(!isEnabled(u"companion.install"_s));

    clickEnabled(u"companion.restart.cancel"_s);
    QVERIFY(spinUntil([] { return !isShown(u"companion.restartProgress"_s); }));
    // Cancelling is reported in the restart's own error row, and the gateway button is enabled
    // again so that the user can retry.
    QCOMPARE(text(u"companion.restartError"_s), u"The operation was cancelled."_s);
    QVERIFY(isEnabled(u"companion.restartGateway"_s));
    // The count is taken after the cancellation and compared again after the wait. If the status
    // were still being polled it would have grown. The wait has to stay longer than the interval
    // between polls, or the check proves nothing.
    const int polls = fixture.sim->requestCount("GET", "/api/actions/gateway-restart/status");
    QTest::qWait(1300);
    QCOMPARE(fixture.sim->requestCount("GET", "/api/actions/gateway-restart/status"), polls);
}

void CompanionSettingsTest::restarts()
{
    CompanionPaneFixture fixture;
    fixture.open();

    // The gateway restarts and is confirmed.
    fixture.sim->gatewayRestart().setScript({.runningPolls = 0});
    clickEnabled(u"companion.restartGateway"_s);
    confirm(u"companion.gatewayConfirmation"_s, u"companion.restartGateway.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.restartNotice"_s); }));
    QCOMPARE(text(u"companion.restartNotice.text"_s), u"Gateway restarted."_s);

    // The dashboard restarts, comes back as a new instance and is reconnected.
    const QString instance = fixture.plugin().instanceID();
    clickEnabled(u"companion.restartDashboard"_s);
    QVERIFY(spinUntil([] { return isOpen(u"companion.dashboardConfirmation"_s); }));
    QCOMPARE(findObject(u"companion.dashboardConfirmation"_s)->property("title").toString(), u"Restart dashboard?"_s);
    confirm(u"companion.dashboardConfirmation"_s, u"companion.restartDashboard.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.restartProgress"_s); }));
    QCOMPARE(text(u"companion.restartProgress.text"_s), u"Restarting dashboard and reconnecting…"_s);
    QVERIFY(
        spinUntil([] { return text(u"companion.restartNotice.text"_s) == u"Dashboard restarted and reconnected."_s; }));
    // The notice alone would show only what the pane believes. The changed instance ID shows that
    // the simulated dashboard really came back as another instance.
    QVERIFY(fixture.plugin().instanceID() != instance);
    QVERIFY(!isShown(u"companion.restartError"_s));
}

void CompanionSettingsTest::failures()
{
    // The steps share one fixture and build on each other: each changes the simulated plugin and
    // then reads again, so their order matters.
    CompanionPaneFixture fixture;
    fixture.plugin().setInstalled(false);
    fixture.open();

    // A capabilities failure.
    fixture.plugin().setInstalled(true);
    // markupError() and markupText() are given the same label, which ties the text expected in the
    // row to the one in the faulty reply.
    fixture.sim->injectFault(SimFault::withStatus(500, fixture.markupError(u"capabilities error"_s)), 1,
        u"api/plugins/vellastrom/capabilities"_s);
    clickEnabled(u"companion.refresh"_s);
    fixture.settle();
    QCOMPARE(text(u"companion.error"_s), u"Voderi (500): "_s + fixture.markupText(u"capabilities error"_s));
    fixture.verifyPlainText();

    // An installation failure wins over it.
    fixture.plugin().setInstalled(false);
    // Reads the plugin as not installed before the next fault is set, so that the coming
    // installation starts from the invitation and the one-time fault is kept for the refresh
    // below.
    runTask(fixture.companion()->refreshCapabilities());
    fixture.plugin().setInstallReply(
        JSONObject{{u"ok"_s, false}, {u"error"_s, fixture.markupText(u"installation error"_s)}});
    fixture.sim->injectFault(
        SimFault::withStatus(503, R"({"detail": "later"})"), 1, u"api/plugins/vellastrom/capabilities"_s);
    // Puts a connection error in the row first; without it the installation error would have
    // nothing to win over.
    clickEnabled(u"companion.refresh"_s);
    fixture.settle();
    QCOMPARE(text(u"companion.error"_s), u"Voderi (503): later"_s);
    clickEnabled(u"companion.install"_s);
    confirm(u"companion.installConfirmation"_s, u"companion.install.confirm"_s);
    fixture.settle();
    // The connection error must still be present here. Only then does the next line show a choice
    // between two errors: the 503 is still held, and the row shows the installation's 409.
    QVERIFY(fixture.companion()->connectionError());
    QCOMPARE(text(u"companion.error"_s), u"Voderi (409): "_s + fixture.markupText(u"installation error"_s));
    QVERIFY(isShown(u"companion.invitation"_s));
    fixture.verifyPlainText();

    // The restart plan's reason, as the server wrote it.
    fixture.plugin().setInstallReply(std::nullopt);
    fixture.plugin().setInstalled(true);
    const QString reason = fixture.markupText(u"restart reason"_s);
    // The reason must be set before the refresh, which is what brings the restart plan into the
    // pane.
    fixture.plugin().setRestartAvailable(false, reason);
    clickEnabled(u"companion.refresh"_s);
    fixture.settle();
    // The reason is expected isolated but otherwise unchanged, and it takes the place of the
    // dashboard restart button.
    QCOMPARE(text(u"companion.restartUnavailable"_s), isolatedText(reason));
    QVERIFY(!isShown(u"companion.restartDashboard"_s));
    fixture.verifyPlainText();
}

void CompanionSettingsTest::iconConflicts()
{
    CompanionPaneFixture fixture;
    // Stored with writer ahead of coder, while the list below expects coder first, so the order
    // can't come from storage. The ghost id belongs to no listed bot.
    fixture.storeConflictingIcons({u"writer"_s, u"coder"_s, u"ghost"_s});
    fixture.open();
    // No status row while conflicts wait; one block per listed bot, in the server's order.
    QVERIFY(!isShown(u"companion.avatarStatus"_s));
    QVERIFY(isShown(u"companion.avatar.server.coder"_s));
    QVERIFY(isShown(u"companion.avatar.local.writer"_s));
    QVERIFY(!findObject(u"companion.avatar.server.ghost"_s));
    // A second settings object on the same server gives the list as data, since finding items by
    // objectName says nothing of their order.
    CompanionSettings settings;
    settings.setServer(fixture.server());
    QCOMPARE(settings.iconConflicts(),
        QVariantList({QVariantMap{{u"profileID"_s, u"coder"_s},
                          {u"title"_s, isolatedText(fixture.coderName()) + u" changed on another device."_s}},
            QVariantMap{{u"profileID"_s, u"writer"_s},
                {u"title"_s, isolatedText(fixture.writerName()) + u" changed on another device."_s}}}));
    QCOMPARE(text(u"companion.avatar.local.coder"_s), u"Keep this device’s icon"_s);

    // The two conflicts are settled in different ways, coder with the server's icon and writer
    // with this device's. Each block is waited for until its object no longer exists, not just
    // until it is hidden.
    clickEnabled(u"companion.avatar.server.coder"_s);
    QVERIFY(spinUntil([] { return !findObject(u"companion.avatar.server.coder"_s); }));
    clickEnabled(u"companion.avatar.local.writer"_s);
    QVERIFY(spinUntil([] { return !findObject(u"companion.avatar.local.writer"_s); }));
    fixture.settle();
    QVERIFY(!findObject(u"companion.avatar.server.writer"_s));
    // The unlisted bot's conflict still waits, so there is no status row.
    QVERIFY(!isShown(u"companion.avatarStatus"_s));
    fixture.verifyPlainText();
}

void CompanionSettingsTest::restartNeededTexts_data()
{
    QTest::addColumn<bool>("gateway");
    QTest::addColumn<bool>("dashboard");
    QTest::addColumn<QString>("expected");
    // An empty expected text means that the row must not be shown at all.
    QTest::newRow("neither") << false << false << QString();
    QTest::newRow("both") << true << true << bothRestartsText;
    QTest::newRow("dashboard") << false << true << u"Installed. Restart the Voderi dashboard to load the plugin."_s;
    QTest::newRow("gateway") << true << false << u"Installed. Restart the Voderi gateway to load the plugin."_s;
}

void CompanionSettingsTest::restartNeededTexts()
{
    QFETCH(bool, gateway);
    QFETCH(bool, dashboard);
    QFETCH(QString, expected);
    CompanionPaneFixture fixture;
    fixture.open();
    // Lets the gateway restart finish, which the rows that clear the gateway's flag depend on.
    fixture.sim->gatewayRestart().setScript({.runningPolls = 0});
    // An installation leaves both services in need of a restart, and each restart below clears one
    // of the two. The row (false, true), for example, restarts just the gateway, which leaves the
    // text about the dashboard; the row (false, false) restarts both, and the text disappears.
    runTask(fixture.companion()->installOrUpdatePlugin({}, true), std::chrono::seconds(30));
    if (!gateway)
        runTask(fixture.companion()->restartGateway(), std::chrono::seconds(30));
    if (!dashboard)
        runTask(fixture.companion()->restartDashboard(), std::chrono::seconds(30));
    // The flags are already set in the companion, but the pane's bindings may still have events to
    // process before the row can be compared.
    drainEvents();
    QCOMPARE(fixture.companion()->gatewayNeedsRestart(), gateway);
    QCOMPARE(fixture.companion()->dashboardNeedsRestart(), dashboard);
    QCOMPARE(isShown(u"companion.restartNeeded"_s), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(text(u"companion.restartNeeded"_s), expected);
}

void CompanionSettingsTest::restartUnavailableTexts_data()
{
    // An empty lifecycle removes the capability. An empty expected text means that the restart
    // button is shown, and any other is the explanation shown in its place.
    QTest::addColumn<std::optional<JSONValue>>("lifecycle");
    QTest::addColumn<bool>("available");
    QTest::addColumn<std::optional<QString>>("reason");
    QTest::addColumn<QString>("expected");
    const QString updateFirst = u"Update the plugin and restart the dashboard once on its host to enable automatic "
                                u"dashboard restarts. Gateway restart is available now."_s;
    const QString unverified = u"Could not verify how this dashboard is managed. Restart it using its host service "
                               u"manager, then check connection."_s;
    const std::optional<JSONValue> lifecycle1 = JSONObject{{u"protocol"_s, 1}};
    QTest::newRow("restart offered") << lifecycle1 << true << std::optional<QString>() << QString();
    QTest::newRow("restart offered without lifecycle")
        << std::optional<JSONValue>() << true << std::optional<QString>() << QString();
    QTest::newRow("no lifecycle") << std::optional<JSONValue>() << false << std::optional<QString>() << updateFirst;
    // A lifecycle protocol other than 1 is treated like a missing one: the user is asked to update
    // first.
    QTest::newRow("lifecycle 2") << std::optional<JSONValue>(JSONObject{{u"protocol"_s, 2}}) << false
                                 << std::optional<QString>() << updateFirst;
    // The reason holds markup, so this row also checks that the explanation isn't rendered as rich
    // text.
    QTest::newRow("with a reason") << lifecycle1 << false << std::optional<QString>(u"Runs in <b>Docker</b>"_s)
                                   << u"Runs in <b>Docker</b>"_s;
    // With the right protocol but no reason from the server, the pane falls back on a text of its
    // own.
    QTest::newRow("without a reason") << lifecycle1 << false << std::optional<QString>() << unverified;
}

void CompanionSettingsTest::restartUnavailableTexts()
{
    QFETCH(std::optional<JSONValue>, lifecycle);
    QFETCH(bool, available);
    QFETCH(std::optional<QString>, reason);
    QFETCH(QString, expected);
    CompanionPaneFixture fixture;
    fixture.plugin().capabilities() = withMember(fixture.plugin().capabilities(), u"lifecycle"_s, lifecycle);
    fixture.plugin().setRestartAvailable(available, reason);
    fixture.open();
    // Applies to the two rows without a lifecycle. The "lifecycle 2" row still has the member, so
    // it is checked as the pane opened.
    if (!lifecycle) {
        // Without the capability no plan is read; one read before still offers a restart.
        DashboardRestartPlan plan{1, reason, QString(64, u'b'), available};
        // The plan is put into the companion by hand, with the row's reason and availability. With
        // available true the button is shown in spite of the missing capability; with false the
        // advice to update appears.
        fixture.companion()->setRestartPlan(plan);
        drainEvents();
    }
    // The button and the explanation exclude each other: in each row exactly one of the two is
    // visible.
    QCOMPARE(isShown(u"companion.restartDashboard"_s), expected.isEmpty());
    QCOMPARE(isShown(u"companion.restartUnavailable"_s), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(text(u"companion.restartUnavailable"_s), isolatedText(expected));
}

QTEST_MAIN(CompanionSettingsTest)
#include "tst_companionsettings.moc"
