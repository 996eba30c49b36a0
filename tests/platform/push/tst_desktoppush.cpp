/*
 * Drives the push connector and the desktop notifications over a private session bus, against fake
 * peers on connections of their own. A typical test puts up the fake, starts the application's
 * side, runs a task to its end with runTask, then uses spinUntil to wait for what the peer sends
 * in calls of its own. Signal spies count what the application would hear. One bus serves the
 * whole class, so a name left on it by one test would be seen by the next.
 */
#include "FakeNotificationServer.h"
#include "FakePushDistributor.h"
#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "defaults/MemoryUserDefaults.h"
#include "errors/DBusError.h"
#include "errors/PushTransportError.h"
#include "notifications/DesktopNotifications.h"
#include "push/UnifiedPushConnector.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString applicationName = u"co.brisvel.Corvanel.PushTest"_s;

// The application's side: a connection that owns the application's name, with the connector on it.
struct Application
{
    explicit Application(const PrivateSessionBus &bus)
        : connection(bus.connect(u"application"_s))
        , connector(connection, applicationName, u"Vellastrom"_s, defaults)
    { }
    // Destroying a QDBusConnection only drops a handle and does not close the connection, so the
    // name is given up by hand; otherwise the next Application on this bus could fail to register
    // it.
    ~Application() { connection.unregisterService(applicationName); }

    // The object is exported first, so whoever sees the name on the bus can already call it; if
    // the export fails, && leaves the name unclaimed.
    bool start() { return connector.exportObject() && connection.registerService(applicationName); }

    // Declaration order is initialisation order: the connector is built from the connection and
    // the defaults, so both must stay above it. Destruction runs the other way, so the connector
    // goes while they still exist.
    QDBusConnection connection;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    UnifiedPushConnector connector;
};

} // namespace

class DesktopPushTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void registersAndTakesPushesFromItsDistributor_data();
    void registersAndTakesPushesFromItsDistributor();
    void ignoresCallsNotMeantForIt();
    void reportsAMissingOrRefusingDistributor();
    void aLostDistributorTakesTheEndpoint_data();
    void aLostDistributorTakesTheEndpoint();
    void showsNotificationsAndReportsClicks_data();
    void showsNotificationsAndReportsClicks();
    void knowsWhetherANotificationServerIsThere();

private:
    // Shared by all tests, which run in order of declaration. reportsAMissingOrRefusingDistributor
    // needs a bus without a distributor, and knowsWhetherANotificationServerIsThere one without a
    // notification server, so the fakes of earlier tests must be gone by then.
    PrivateSessionBus m_bus;
};

void DesktopPushTest::initTestCase()
{
    QVERIFY(m_bus.start());
}

void DesktopPushTest::registersAndTakesPushesFromItsDistributor_data()
{
    QTest::addColumn<bool>("version2");
    QTest::newRow("version 1") << false;
    QTest::newRow("version 2") << true;
}

void DesktopPushTest::registersAndTakesPushesFromItsDistributor()
{
    QFETCH(bool, version2);
    FakePushDistributor distributor(m_bus.connect(u"distributor"_s), version2);
    QVERIFY(distributor.isReady());
    Application application(m_bus);
    QVERIFY(application.start());
    UnifiedPushConnector &connector = application.connector;
    QSignalSpy endpoints(&connector, &PushTransport::endpointChanged);
    QSignalSpy messages(&connector, &PushTransport::messageReceived);
    QSignalSpy unregistered(&connector, &PushTransport::unregistered);

    runTask(connector.registerForPushes());
    QCOMPARE(distributor.calls(), QStringList{version2 ? u"Register2"_s : u"Register"_s});
    const FakePushDistributor::Registration registration = distributor.registrations().value(0);
    QCOMPARE(registration.service, applicationName);
    QCOMPARE(registration.description, u"Vellastrom"_s);
    QVERIFY(!QUuid::fromString(registration.token).isNull());
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value(); }));
    QCOMPARE(*connector.endpoint(), distributor.endpoint(registration.token).toString());
    QCOMPARE(connector.distributor(), std::optional<QString>(QString::fromLatin1(FakePushDistributor::busName)));

    // Registering again keeps the token, the distributor and the endpoint.
    runTask(connector.registerForPushes());
    QCOMPARE(distributor.registrations().size(), 1);
    drainEvents();

    // The NUL and the byte 0xff make this neither a C string nor valid UTF-8, so it arrives whole
    // only if it is carried as bytes of known length.
    const QByteArray push = "{\"vellastrom_encrypted\": {}}\0\xff"_ba;
    distributor.sendMessage(registration, push);
    QVERIFY(spinUntil([&] { return messages.size() == 1; }));
    QCOMPARE(messages.first().first().toByteArray(), push);

    distributor.sendUnregistered(registration);
    QVERIFY(spinUntil([&] { return unregistered.size() == 1; }));
    QCOMPARE(connector.endpoint(), std::nullopt);
    // One change for the endpoint's arrival and one for its loss; registering again may have
    // announced it once more, hence no exact count.
    QVERIFY(endpoints.size() >= 2);
}

void DesktopPushTest::ignoresCallsNotMeantForIt()
{
    FakePushDistributor distributor(m_bus.connect(u"distributor"_s));
    Application application(m_bus);
    QVERIFY(application.start());
    UnifiedPushConnector &connector = application.connector;
    runTask(connector.registerForPushes());
    const FakePushDistributor::Registration registration = distributor.registrations().value(0);
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value(); }));
    QSignalSpy messages(&connector, &PushTransport::messageReceived);

    // Another token, and the right token from a caller that is not the distributor.
    FakePushDistributor::Registration otherToken = registration;
    // Only the token differs: the copy keeps the service, so these calls are still addressed to
    // the application and must be turned away by the token alone.
    otherToken.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    distributor.sendMessage(otherToken, "other token");
    distributor.sendNewEndpoint(otherToken, QUrl(u"https://push.example/other"_s));
    // The bus itself stamps each message with its sender's unique name, so this caller has the
    // right token but cannot appear as the distributor.
    QDBusConnection intruder = m_bus.connect(u"intruder"_s);
    QDBusMessage forged = QDBusMessage::createMethodCall(
        applicationName, u"/org/unifiedpush/Connector"_s, u"org.unifiedpush.Connector1"_s, u"Message"_s);
    forged << registration.token << "forged"_ba << u"1"_s;
    intruder.send(forged);
    QDBusMessage forgedEndpoint = QDBusMessage::createMethodCall(
        applicationName, u"/org/unifiedpush/Connector"_s, u"org.unifiedpush.Connector1"_s, u"NewEndpoint"_s);
    forgedEndpoint << registration.token << u"https://attacker.example/"_s;
    intruder.send(forgedEndpoint);

    // Calls are handled one after the other: once the distributor's second push is through,
    // everything sent before it has been handled.
    distributor.sendMessage(registration, "first");
    QVERIFY(spinUntil([&] { return messages.size() == 1; }));
    distributor.sendMessage(registration, "second");
    QVERIFY(spinUntil([&] { return messages.size() >= 2; }));
    drainEvents();
    // The push for the other token and the forged one were sent earlier, so had either been taken
    // the count would be 3 or 4.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first().first().toByteArray(), "first"_ba);
    QCOMPARE(*connector.endpoint(), distributor.endpoint(registration.token).toString());
}

void DesktopPushTest::reportsAMissingOrRefusingDistributor()
{
    Application application(m_bus);
    QVERIFY(application.start());
    // No distributor is on the bus yet; the same connector must find the one made below, so a
    // failed search may not be remembered.
    const auto missing = errorOf<PushTransportError>(application.connector.registerForPushes());
    QVERIFY(missing);
    QCOMPARE(missing->kind(), PushTransportError::Kind::noDistributor);

    FakePushDistributor distributor(m_bus.connect(u"distributor"_s));
    distributor.refuseRegistrations(u"Too many applications."_s);
    const auto refused = errorOf<PushTransportError>(application.connector.registerForPushes());
    QVERIFY(refused);
    QCOMPARE(refused->kind(), PushTransportError::Kind::refused);
    QCOMPARE(refused->detail(), u"Too many applications."_s);
    QCOMPARE(application.connector.endpoint(), std::nullopt);
}

void DesktopPushTest::aLostDistributorTakesTheEndpoint_data()
{
    QTest::addColumn<bool>("refuses");
    QTest::newRow("distributor gone") << false;
    QTest::newRow("distributor refuses") << true;
}

void DesktopPushTest::aLostDistributorTakesTheEndpoint()
{
    QFETCH(bool, refuses);
    // Held in an optional so that the test can destroy it midway, which is how the distributor
    // leaves the bus.
    std::optional<FakePushDistributor> distributor(std::in_place, m_bus.connect(u"distributor"_s));
    Application application(m_bus);
    QVERIFY(application.start());
    UnifiedPushConnector &connector = application.connector;
    runTask(connector.registerForPushes());
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value(); }));
    // Made after the endpoint has arrived, so the single change counted at the end is its loss.
    QSignalSpy endpoints(&connector, &PushTransport::endpointChanged);

    if (refuses)
        distributor->refuseRegistrations(u"Too many applications."_s);
    else
        distributor.reset();
    // Registering again is what reveals the loss in both cases: the call fails, and the endpoint
    // has to go with it.
    QVERIFY(errorOf<PushTransportError>(connector.registerForPushes()));
    // Nothing reaches the old endpoint any more: it is no device token to give a server.
    QCOMPARE(connector.endpoint(), std::nullopt);
    QCOMPARE(endpoints.size(), 1);
}

void DesktopPushTest::showsNotificationsAndReportsClicks_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("shownBody");
    QTest::addColumn<QStringList>("actions");
    // Text as a sender wrote it; a server that reads no markup gets it unchanged, since it would
    // show escapes literally.
    const QString body = u"Q&A <img src=x> <b>bold</b>"_s;
    QTest::newRow("plain bodies") << QStringList{u"actions"_s, u"body"_s} << body
                                  << QStringList{u"default"_s, u"Open"_s};
    // Each special character is escaped exactly once, so Q&A becomes Q&amp;A. The & has to be
    // replaced before the <, or &lt; would turn into &amp;lt;.
    const QString escaped = u"Q&amp;A &lt;img src=x&gt; &lt;b&gt;bold&lt;/b&gt;"_s;
    QTest::newRow("markup bodies") << QStringList{u"actions"_s, u"body"_s, u"body-markup"_s} << escaped
                                   << QStringList{u"default"_s, u"Open"_s};
    // Such a server (dunst) still reads markup in the body.
    QTest::newRow("hyperlink bodies") << QStringList{u"actions"_s, u"body"_s, u"body-hyperlinks"_s} << escaped
                                      << QStringList{u"default"_s, u"Open"_s};
    QTest::newRow("markup and hyperlink bodies") << QStringList{u"actions"_s, u"body"_s, u"body-hyperlinks"_s,
        u"body-markup"_s} << escaped << QStringList{u"default"_s, u"Open"_s};
    // Actions come in pairs, a key followed by its label; a server without the capability is sent
    // none.
    QTest::newRow("no actions") << QStringList{u"body"_s} << body << QStringList();
}

void DesktopPushTest::showsNotificationsAndReportsClicks()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, shownBody);
    QFETCH(QStringList, actions);
    FakeNotificationServer server(m_bus.connect(u"notifications"_s), capabilities);
    QVERIFY(server.isReady());
    const QDBusConnection connection = m_bus.connect(u"application"_s);
    DesktopNotifications notifications(connection, u"Vellastrom"_s, u"co.brisvel.Corvanel"_s, u"co.brisvel.Corvanel"_s);
    QSignalSpy clicks(&notifications, &DesktopNotifications::actionInvoked);

    DesktopNotification notification;
    notification.summary = u"<b>Writer</b>"_s;
    notification.body = u"Q&A <img src=x> <b>bold</b>"_s;
    notification.soundName = u"message-new-instant"_s;
    notification.category = u"im.received"_s;
    // The id the server gives becomes replacesID below, so the second call updates the shown
    // notification and must return the same id. With its sound name reset, the update must carry
    // no sound hint.
    const quint32 id = runTask(notifications.notify(notification));
    notification.replacesID = id;
    notification.soundName.reset();
    QCOMPARE(runTask(notifications.notify(notification)), id);

    QCOMPARE(server.notifications().size(), 2);
    const FakeNotificationServer::Notification &shown = server.notifications().first();
    QCOMPARE(shown.appName, u"Vellastrom"_s);
    // The summary stays as it is for every row: in the desktop notification specification only the
    // body may hold markup.
    QCOMPARE(shown.summary, u"<b>Writer</b>"_s);
    QCOMPARE(shown.body, shownBody);
    QCOMPARE(shown.actions, actions);
    QCOMPARE(shown.hints.value(u"desktop-entry"_s).toString(), u"co.brisvel.Corvanel"_s);
    QCOMPARE(shown.hints.value(u"category"_s).toString(), u"im.received"_s);
    QCOMPARE(shown.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
    QCOMPARE(server.notifications().last().replacesID, id);
    QVERIFY(!server.notifications().last().hints.contains(u"sound-name"_s));
    // The capabilities are asked once.
    QCOMPARE(server.calls().count(u"GetCapabilities"_s), 1);

    server.invokeAction(id);
    QVERIFY(spinUntil([&] { return clicks.size() == 1; }));
    QCOMPARE(clicks.first().value(0).value<quint32>(), id);
    QCOMPARE(clicks.first().value(1).toString(), u"default"_s);
    runTask(notifications.close(id));
    QCOMPARE(server.closed(), QList<quint32>{id});
}

void DesktopPushTest::knowsWhetherANotificationServerIsThere()
{
    const QDBusConnection connection = m_bus.connect(u"application"_s);
    DesktopNotifications notifications(connection, u"Vellastrom"_s, u"co.brisvel.Corvanel"_s, u"co.brisvel.Corvanel"_s);
    // Asked on the same object before and after the server appears: an answer kept from the first
    // call would fail the last check.
    QVERIFY(!runTask(notifications.isAvailable()));
    const auto missing = errorOf<DBusError>(notifications.notify({u"Title"_s, u"Body"_s, {}, {}, 0, true}));
    QVERIFY(missing);
    QVERIFY(missing->isServiceMissing());

    FakeNotificationServer server(m_bus.connect(u"notifications"_s));
    QVERIFY(runTask(notifications.isAvailable()));
}

QTEST_GUILESS_MAIN(DesktopPushTest)
#include "tst_desktoppush.moc"
