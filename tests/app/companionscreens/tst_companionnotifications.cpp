// The companion pane's notification section against voderi-sim's companion and relay, driven by
// objectName: off, turning on over plain http (asked first), verifying while the relay waits for
// its proof, on, failed with the server's error, refused permission, waiting for the push
// registration, turning off, and a plugin that lacks what the section offers; the outcome's age
// kept current on the server's clock while shown. Names and errors from the server hold markup.
// Any QML warning fails.
#include "CompanionPaneFixture.h"
#include "ScriptedSecretItems.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "companion/PushNotifications.h"
#include "companion/PushPermissionError.h"
#include "companionscreens/CompanionNotifications.h"
#include "defaults/MemoryUserDefaults.h"
#include "errors/KeychainError.h"
#include "identity/ExtensionDiagnostic.h"

#include <QQuickStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using QuickTestSupport::isShown;

namespace {

const QByteArray devicesPath = "/api/plugins/vellastrom/devices";

bool isChecked()
{
    const QObject *toggle = QuickTestSupport::findObject(u"companion.notifications"_s);
    return toggle && toggle->property("checked").toBool();
}

QString errorRow()
{
    const QObject *row = QuickTestSupport::findObject(u"companion.notificationError"_s);
    return row ? row->property("plainText").toString() : QString();
}

// The rows that tell how turning on stands: none but `shown` is on screen.
void verifyStatus(const QString &shown)
{
    for (const QString &row :
        {u"companion.deviceRegistered"_s, u"companion.verifying"_s, u"companion.waitingForToken"_s})
        QVERIFY2(isShown(row) == (row == shown), qPrintable(row));
}

// Turns the switch on and accepts the plain-http confirmation.
void turnOnOverPlainHttp()
{
    clickEnabled(u"companion.notifications"_s);
    confirm(u"companion.plainHttpConfirmation"_s, u"companion.plainHttp.confirm"_s);
}

} // namespace

class CompanionNotificationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    void cleanup()
    {
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void offThenOnThenOff();
    void failures();
    void waitingForPushRegistration();
    void withoutAPushService();
    void pluginWithoutPreviewsOrRelay();
    void outcomeTexts_data();
    void outcomeTexts();
    void outcomeAgeFollowsTheClockWhileShown();
};

void CompanionNotificationsTest::offThenOnThenOff()
{
    CompanionPaneFixture fixture;
    fixture.open();
    PanePushServices &push = fixture.usePushServices();
    QVERIFY(spinUntil([] { return isShown(u"companion.notifications"_s); }));

    // Off: the switch, what the plugin offers, and nothing about a registration.
    QCOMPARE(text(u"companion.notifications"_s), u"Notifications on this device"_s);
    QVERIFY(!isChecked());
    verifyStatus({});
    QVERIFY(!isShown(u"companion.notificationDecryption"_s));
    QVERIFY(!isShown(u"companion.notificationError"_s));
    QVERIFY(!isShown(u"companion.missingPreview"_s));
    QCOMPARE(text(u"companion.desktopActivity.text"_s),
        u"Phone notifications pause while Vellastrom is active on a computer signed in to this Voderi account."_s);
    QCOMPARE(text(u"companion.automaticRelay"_s),
        u"Notification setup is automatic. Keep Vellastrom open while this device is verified."_s);

    // Over plain http the switch asks first; cancelling changes nothing.
    clickEnabled(u"companion.notifications"_s);
    QVERIFY(spinUntil([] { return isOpen(u"companion.plainHttpConfirmation"_s); }));
    QCOMPARE(QuickTestSupport::findObject(u"companion.plainHttpConfirmation"_s)->property("title").toString(),
        u"Turn On Notifications Without HTTPS?"_s);
    QVERIFY(text(u"companion.plainHttpConfirmation.message"_s).contains(u"could pair their own key"_s));
    confirm(u"companion.plainHttpConfirmation"_s, u"companion.plainHttpConfirmation.cancel"_s);
    QTest::qWait(50);
    QVERIFY(!isChecked());
    QVERIFY(!fixture.companion()->notificationsEnabled());
    QCOMPARE(fixture.sim->relay().grants().size(), 0);

    // Accepted: the device is verified while the relay waits for the proof pushed to it, and the
    // switch waits too.
    push.endpoint->hold = true;
    turnOnOverPlainHttp();
    QVERIFY(spinUntil([] { return isShown(u"companion.verifying"_s); }));
    QCOMPARE(text(u"companion.verifying.text"_s), u"Verifying notifications…"_s);
    QVERIFY(isChecked());
    QVERIFY(!isEnabled(u"companion.notifications"_s));
    verifyStatus(u"companion.verifying"_s);

    // On: registered with the relay and the companion.
    QVERIFY(spinUntil([&] { return !push.endpoint->held.isEmpty(); }));
    push.endpoint->release();
    QVERIFY(spinUntil([] { return isShown(u"companion.deviceRegistered"_s); }));
    QCOMPARE(text(u"companion.deviceRegistered.text"_s), u"Notifications ready"_s);
    verifyStatus(u"companion.deviceRegistered"_s);
    QVERIFY(isEnabled(u"companion.notifications"_s));
    QCOMPARE(fixture.sim->relay().grants().size(), 1);
    QVERIFY(fixture.plugin().devices().contains(uuidText(fixture.companion()->deviceID())));
    QCOMPARE(text(u"companion.notificationDecryption.hint"_s),
        u"No notification extension result recorded yet. Open these settings after receiving a push to check "
        u"decryption."_s);
    QVERIFY(!isShown(u"companion.notificationError"_s));
    fixture.verifyPlainText();

    // Off again, without asking: the device leaves the companion and its grant is revoked.
    clickEnabled(u"companion.notifications"_s);
    QVERIFY(spinUntil([] { return !isChecked() && !isShown(u"companion.deviceRegistered"_s); }));
    QVERIFY(!isOpen(u"companion.plainHttpConfirmation"_s));
    QVERIFY(spinUntil([&] { return !fixture.plugin().devices().contains(uuidText(fixture.companion()->deviceID())); }));
    verifyStatus({});
    QVERIFY(!isShown(u"companion.notificationDecryption"_s));
}

void CompanionNotificationsTest::failures()
{
    CompanionPaneFixture fixture;
    fixture.open();
    PanePushServices &push = fixture.usePushServices();

    // A refused permission turns the switch off again and says what to do.
    push.permission = false;
    turnOnOverPlainHttp();
    QVERIFY(spinUntil([] { return isShown(u"companion.notificationError"_s); }));
    QCOMPARE(errorRow(), PushPermissionError().message());
    QVERIFY(spinUntil([] { return !isChecked(); }));
    verifyStatus({});
    QCOMPARE(fixture.sim->relay().grants().size(), 0);

    // The companion refuses the device: its error as the server wrote it; the switch stays on.
    push.permission = true;
    fixture.sim->injectFault(SimFault::withStatus(500, fixture.markupError(u"registration error"_s)), 1,
        QString::fromLatin1(devicesPath.mid(1)) + u'/' + uuidText(fixture.companion()->deviceID()), "PUT");
    turnOnOverPlainHttp();
    QVERIFY(spinUntil([&] { return errorRow() == u"Voderi (500): "_s + fixture.markupText(u"registration error"_s); }));
    QVERIFY(isChecked());
    QVERIFY(spinUntil([] { return isEnabled(u"companion.notifications"_s); }));
    QVERIFY(!isShown(u"companion.deviceRegistered"_s));
    fixture.verifyPlainText();
}

void CompanionNotificationsTest::waitingForPushRegistration()
{
    CompanionPaneFixture fixture;
    fixture.open();
    PanePushServices &push = fixture.usePushServices();
    // No push endpoint yet: this computer has not registered with a push service.
    push.deviceToken.reset();
    turnOnOverPlainHttp();
    QVERIFY(spinUntil([] { return isShown(u"companion.waitingForToken"_s); }));
    QCOMPARE(text(u"companion.waitingForToken"_s), u"Waiting for push service registration…"_s);
    QVERIFY(isChecked());
    verifyStatus(u"companion.waitingForToken"_s);
    QCOMPARE(fixture.sim->relay().grants().size(), 0);
}

void CompanionNotificationsTest::withoutAPushService()
{
    CompanionPaneFixture fixture;
    fixture.open();
    PanePushServices &push = fixture.usePushServices();
    const QString missing = u"Notifications need a push service on this computer. Install a UnifiedPush distributor "
                            u"(such as KUnifiedPush), then open these settings again."_s;
    PushNotifications &notifications = PushNotifications::instance();
    notifications.didFailToRegister(missing);
    // With notifications off, this computer's push failure is nobody's concern.
    drainEvents();
    QVERIFY(!isShown(u"companion.notificationError"_s));

    // Turning them on without one: the switch goes back off, and the failure is the one text.
    push.deviceToken.reset();
    push.pushServiceFailure = missing;
    turnOnOverPlainHttp();
    QVERIFY(spinUntil([&] { return fixture.companion()->notificationError() == missing; }));
    QVERIFY(spinUntil([] { return !isChecked(); }));
    QCOMPARE(errorRow(), missing);
    verifyStatus({});
    QCOMPARE(fixture.sim->relay().challengePushes(), 0);
    notifications.didRegister(u"https://push.example/cleared"_s);
    notifications.didUnregister();
}

void CompanionNotificationsTest::pluginWithoutPreviewsOrRelay()
{
    CompanionPaneFixture fixture;
    for (const QString &member : {u"push_preview"_s, u"push_relay"_s, u"mac_activity"_s})
        fixture.plugin().capabilities() = withMember(fixture.plugin().capabilities(), member, std::nullopt);
    fixture.open();
    QVERIFY(spinUntil([] { return isShown(u"companion.missingPreview"_s); }));
    QCOMPARE(text(u"companion.missingPreview.text"_s),
        u"The loaded plugin does not include reply previews. Update the plugin and restart Voderi, even if its "
        u"version number looks current."_s);
    QVERIFY(!isShown(u"companion.automaticRelay"_s));
    QVERIFY(!isShown(u"companion.desktopActivity"_s));
    QVERIFY(isShown(u"companion.notifications"_s));
    fixture.verifyPlainText();
}

void CompanionNotificationsTest::outcomeTexts_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<std::optional<qint32>>("status");
    QTest::addColumn<QString>("expected");
    const std::optional<qint32> none;
    QTest::newRow("decrypted") << QString::fromLatin1(ExtensionDiagnostic::decrypted) << std::optional<qint32>(-1)
                               << u"The notification extension decrypted a message preview."_s;
    QTest::newRow("without preview") << QString::fromLatin1(ExtensionDiagnostic::verifiedWithoutPreview) << none
                                     << u"The notification was verified, but the plugin did not include message "
                                        u"text. Update the plugin and restart Voderi."_s;
    QTest::newRow("expired") << QString::fromLatin1(ExtensionDiagnostic::expired) << none
                             << u"The notification extension ran out of time. Its encrypted fallback was shown."_s;
    QTest::newRow("failed") << QString::fromLatin1(ExtensionDiagnostic::failed) << none
                            << u"The notification extension could not authenticate the encrypted message."_s;
    QTest::newRow("key missing") << QString::fromLatin1(ExtensionDiagnostic::failed)
                                 << std::optional<qint32>(KeychainError::itemNotFound)
                                 << u"The notification extension could not find this device’s encryption key. Turn "
                                    u"notifications off and on to pair again."_s;
    QTest::newRow("keyring locked") << u"unknown"_s << std::optional<qint32>(-128)
                                    << u"The notification extension could not access its encryption key. Unlock the "
                                       u"device and try another notification."_s;
}

void CompanionNotificationsTest::outcomeTexts()
{
    QFETCH(QString, result);
    QFETCH(std::optional<qint32>, status);
    QFETCH(QString, expected);
    QCOMPARE(CompanionNotifications::outcomeText(result, status), expected);
}

void CompanionNotificationsTest::outcomeAgeFollowsTheClockWhileShown()
{
    SimFixture sim;
    const auto clock = std::make_shared<TestClock>();
    DashboardServer::Options options;
    options.clock = clock;
    ServerWorkspace server(sim.connection(),
        DashboardServer::create(sim.connection(), SimFixture::tokenCredentials(), options), {},
        std::make_shared<MemoryUserDefaults>());
    // The notification service recorded its outcome just now.
    const auto store
        = std::make_shared<PushIdentityStore>(std::make_shared<ScriptedSecretItems>(), u"tests.outcome.push"_s);
    runTask(store->recordExtensionDiagnostic(QString::fromLatin1(ExtensionDiagnostic::decrypted), nullptr));
    PushNotifications &push = PushNotifications::instance();
    push.setServices(nullptr, nullptr, store);
    runTask(push.refresh());
    const auto forget = qScopeGuard([&push] {
        push.setServices(nullptr, nullptr, nullptr);
        runTask(push.refresh());
    });

    CompanionNotifications notifications;
    notifications.setServer(&server);
    QSignalSpy ages(&notifications, &CompanionNotifications::ageChanged);

    // Hidden, nothing waits on the clock and the age is read afresh only when asked.
    clock->advance(std::chrono::minutes(2));
    QCOMPARE(clock->pendingSleepCount(), 0);
    QCOMPARE(ages.size(), 0);
    QCOMPARE(notifications.decryptionAge(), u"2 minutes ago"_s);

    // Shown, the age is told anew as each minute passes, and only then.
    notifications.setShown(true);
    ages.clear();
    clock->advance(std::chrono::seconds(1));
    drainEvents();
    QCOMPARE(ages.size(), 0);
    clock->advance(std::chrono::minutes(1));
    drainEvents();
    QCOMPARE(ages.size(), 1);
    QCOMPARE(notifications.decryptionAge(), u"3 minutes ago"_s);
    clock->advance(std::chrono::hours(1));
    drainEvents();
    QCOMPARE(notifications.decryptionAge(), u"1 hour ago"_s);

    notifications.setShown(false);
    drainEvents();
    QCOMPARE(clock->pendingSleepCount(), 0);
}

QTEST_MAIN(CompanionNotificationsTest)
#include "tst_companionnotifications.moc"
