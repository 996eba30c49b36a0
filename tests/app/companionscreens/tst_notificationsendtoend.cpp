// Notifications from turning them on in the companion pane to a desktop notification, on a bus of
// the test's own: the pane's switch (by objectName, over plain http, on a server whose texts hold
// markup) makes the application register with a UnifiedPush distributor, prove its endpoint to
// voderi-sim's relay by the push the relay sends there, take a grant and register with the
// companion; then the companion sends a push through the relay with that grant, the distributor
// hands it to the application over the bus, and it shows as a desktop notification with the
// push's text. Any QML warning fails.
#include "CompanionPaneFixture.h"
#include "FakeNotificationServer.h"
#include "FakePushDistributor.h"
#include "PrivateSessionBus.h"
#include "ScriptedSecretItems.h"

#include "companion/ManagedRelayService.h"
#include "companion/PushNotifications.h"
#include "companion/StandardPushServices.h"
#include "identity/PushIdentityStore.h"

#include <QNetworkReply>
#include <QQuickStyle>
#include <QTest>

using namespace Qt::StringLiterals;
using QuickTestSupport::isShown;

class NotificationsEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void turnedOnInThePaneThenAPushArrives();
    void turnedOnWhileThePushServiceAnswersLate_data();
    void turnedOnWhileThePushServiceAnswersLate();

private:
    PrivateSessionBus m_bus;
};

void NotificationsEndToEndTest::initTestCase()
{
    QQuickStyle::setStyle(u"Fusion"_s);
    QVERIFY(m_bus.start());
}

void NotificationsEndToEndTest::init()
{
    QuickTestSupport::takeWarnings();
    QuickTestSupport::failOnAnyWarning();
}

void NotificationsEndToEndTest::cleanup()
{
    drainEvents();
    QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
}

void NotificationsEndToEndTest::turnedOnInThePaneThenAPushArrives()
{
    FakePushDistributor distributor(m_bus.connect(u"distributor"_s));
    FakeNotificationServer notifications(m_bus.connect(u"notifications"_s));
    QVERIFY(distributor.isReady());
    QVERIFY(notifications.isReady());
    CompanionPaneFixture fixture;
    fixture.open();

    // The application's push services, but for the relay: voderi-sim's in place of the built-in
    // address, taking the proofs pushed to this computer.
    ManagedRelayService relay(
        ManagedRelayService::Options{fixture.sim->relayUrl(), std::make_shared<ScriptedSecretItems>()});
    CompanionModel::PushServices services = standardPushServices(fixture.model().clock());
    services.relay = &relay;
    fixture.companion()->setPushServices(std::move(services));
    PushNotifications::instance().setEnrollmentHandler([&relay](JSONValue userInfo) -> QCoro::Task<void> {
        if (const auto challenge = ManagedRelayService::challenge(userInfo))
            co_await relay.accept(*challenge);
    });

    clickEnabled(u"companion.notifications"_s);
    confirm(u"companion.plainHttpConfirmation"_s, u"companion.plainHttp.confirm"_s);
    QVERIFY(spinUntil([] { return isShown(u"companion.deviceRegistered"_s); }, std::chrono::seconds(30)));
    QVERIFY(!isShown(u"companion.notificationError"_s));
    // The relay's proof is no notification: no outcome is recorded for it.
    QCOMPARE(runTask(PushIdentityStore::standard()->extensionDiagnostic()), std::nullopt);

    // Registered with the distributor, proven to the relay by push, and with the companion by
    // the relay's grant.
    QCOMPARE(distributor.registrations().size(), 1);
    const auto endpoint = PushNotifications::instance().deviceToken();
    QVERIFY(endpoint);
    QCOMPARE(fixture.sim->relay().challengePushes(), 1);
    QCOMPARE(fixture.sim->relay().grants().size(), 1);
    const QString grantID = fixture.sim->relay().grants().firstKey();
    QCOMPARE(fixture.sim->relay().grants().first().deviceToken, *endpoint);
    const QString deviceID = uuidText(fixture.companion()->deviceID());
    QCOMPARE(fixture.plugin().devices().value(deviceID)[u"relay_grant_id"].string(), grantID);
    fixture.verifyPlainText();

    // The companion tells of a reply: through the relay to the distributor, and on screen.
    SimPushEvent event;
    event.profileID = u"writer"_s;
    event.sessionID = u"s1"_s;
    const QString title = u"<b>Writer</b> & co <img src=\""_s + fixture.listener.url().toString() + u"\">"_s;
    const QString body = u"Q&A &amp; <a href=\"x\">done</a>"_s;
    event.preview = PushNotificationPreview{title, body};
    const std::unique_ptr<QNetworkReply> sent(fixture.plugin().sendPush(deviceID, event));
    QVERIFY(sent);
    QVERIFY(spinUntil([&] { return sent->isFinished(); }));
    QCOMPARE(sent->error(), QNetworkReply::NoError);
    QVERIFY(spinUntil([&] { return notifications.notifications().size() == 1; }));
    const FakeNotificationServer::Notification shown = notifications.notifications().first();
    QCOMPARE(shown.summary, title);
    QCOMPARE(shown.body, body);
    QCOMPARE(fixture.sim->relay().deliveredPushes(), 1);
    // The proof's push was taken unseen.
    QCOMPARE(notifications.notifications().size(), 1);
    fixture.verifyPlainText();
    // The application goes before the relay client its companion uses.
    fixture.app.reset();
}

void NotificationsEndToEndTest::turnedOnWhileThePushServiceAnswersLate_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("accepts") << QString();
    QTest::newRow("refuses") << u"<b>Not</b> today & never"_s;
}

// The pane is first opened without a push service, whose failure it shows; one installed since
// answers the registration late. The companion pass that comes meanwhile (every 10 s while the
// workspace window is active) does not act on that earlier failure: the switch stays on until the
// push service's own answer, and only that answer decides.
void NotificationsEndToEndTest::turnedOnWhileThePushServiceAnswersLate()
{
    QFETCH(QString, refusal);
    FakeNotificationServer notifications(m_bus.connect(u"notifications"_s));
    QVERIFY(notifications.isReady());
    CompanionPaneFixture fixture;
    fixture.open();
    PushNotifications &push = PushNotifications::instance();
    const QString missing = u"Notifications need a push service on this computer. Install a UnifiedPush distributor "
                            u"(such as KUnifiedPush), then open these settings again."_s;
    QVERIFY(spinUntil([&] { return push.errorText() == missing; }));

    FakePushDistributor distributor(m_bus.connect(u"distributor"_s));
    QVERIFY(distributor.isReady());
    distributor.answerAfter(std::chrono::seconds(5));
    if (!refusal.isEmpty())
        distributor.refuseRegistrations(refusal);
    ManagedRelayService relay(
        ManagedRelayService::Options{fixture.sim->relayUrl(), std::make_shared<ScriptedSecretItems>()});
    CompanionModel::PushServices services = standardPushServices(fixture.model().clock());
    services.relay = &relay;
    fixture.companion()->setPushServices(std::move(services));
    push.setEnrollmentHandler([&relay](JSONValue userInfo) -> QCoro::Task<void> {
        if (const auto challenge = ManagedRelayService::challenge(userInfo))
            co_await relay.accept(*challenge);
    });

    clickEnabled(u"companion.notifications"_s);
    confirm(u"companion.plainHttpConfirmation"_s, u"companion.plainHttp.confirm"_s);
    QVERIFY(spinUntil([&] { return distributor.unansweredRegistrations() > 0; }));
    runTask(fixture.model().refreshCompanions(CancellationToken()));
    QCOMPARE(distributor.unansweredRegistrations(), 1);
    QVERIFY(fixture.companion()->notificationsEnabled());
    QCOMPARE(fixture.companion()->notificationError(), std::nullopt);

    if (refusal.isEmpty()) {
        QVERIFY(spinUntil([] { return isShown(u"companion.deviceRegistered"_s); }, std::chrono::seconds(30)));
        QVERIFY(!isShown(u"companion.notificationError"_s));
        QCOMPARE(fixture.sim->relay().grants().size(), 1);
    } else {
        const QString refused = u"The push service refused the registration. "_s + refusal;
        QVERIFY(
            spinUntil([&] { return fixture.companion()->notificationError() == refused; }, std::chrono::seconds(30)));
        QVERIFY(!fixture.companion()->notificationsEnabled());
        QCOMPARE(fixture.sim->relay().grants().size(), 0);
    }
    fixture.verifyPlainText();
    push.setEnrollmentHandler({});
    fixture.app.reset();
}

QTEST_MAIN(NotificationsEndToEndTest)
#include "tst_notificationsendtoend.moc"
