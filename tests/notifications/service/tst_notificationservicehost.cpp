// The notification service process on a bus of the test's own: a push from the distributor shows
// as a notification, and a click on it starts the application with the push and the notification
// server's activation token, however long the notification has been on screen.
#include "FakeNotificationServer.h"
#include "FakePushDistributor.h"
#include "PrivateSessionBus.h"
#include "RunTask.h"
#include "ScriptedSecretItems.h"
#include "TestClock.h"

#include "identity/PushIdentityStore.h"
#include "service/ApplicationBus.h"
#include "service/NotificationService.h"
#include "service/NotificationServiceHost.h"

#include "defaults/MemoryUserDefaults.h"
#include "push/UnifiedPushConnector.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray push = R"({"vellastrom_encrypted":{"key_id":"unknown"}})"_ba;

// The service on the bus with the application's registration in its settings, a distributor and
// a notification server.
struct HostFixture
{
    HostFixture(const PrivateSessionBus &bus, const QString &launcher)
        : distributor(bus.connect(u"distributor"_s))
        , notifications(bus.connect(u"notifications"_s))
        , registrar(bus.connect(u"registrar"_s))
        , host(bus.connect(u"service"_s), defaults,
              std::make_shared<PushIdentityStore>(std::make_shared<ScriptedSecretItems>(), u"tests.push"_s), clock,
              launcher)
        , finished(&host, &NotificationServiceHost::finished)
    { }

    // Starts the service and shows one push (it cannot be opened: the generic text); false when
    // that fails.
    bool showPush()
    {
        if (!distributor.isReady() || !notifications.isReady() || !host.start())
            return false;
        // The application registered earlier, in the settings the service shares.
        UnifiedPushConnector application(registrar, QString::fromLatin1(ApplicationBus::name),
            QString::fromLatin1(ApplicationBus::pushDescription), defaults);
        runTask(application.registerForPushes());
        if (distributor.registrations().isEmpty())
            return false;
        distributor.sendMessage(distributor.registrations().first(), push);
        if (!spinUntil([&] { return notifications.notifications().size() == 1; }))
            return false;
        // The service knows the notification by its id once the server's answer has reached it.
        QTest::qWait(200);
        return true;
    }
    quint32 shownID() const { return notifications.notifications().value(0).id; }
    // The countdown to finishing has started (every earlier sleep has ended).
    bool countsDown() const { return clock->pendingSleepCount() > 0; }

    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    FakePushDistributor distributor;
    FakeNotificationServer notifications;
    QDBusConnection registrar;
    NotificationServiceHost host;
    QSignalSpy finished;
};

} // namespace

class NotificationServiceHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void aClickAfterTheIdleTimeStillStartsTheApplication();
    void finishesOnceItsNotificationIsDismissed();

private:
    // What the started application was given: its arguments and its activation token.
    QStringList started() const;

    PrivateSessionBus m_bus;
    QTemporaryDir m_folder;
};

void NotificationServiceHostTest::initTestCase()
{
    QVERIFY(m_bus.start());
    QVERIFY(m_folder.isValid());
    QFile script(m_folder.filePath(u"vellastrom"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"token=$XDG_ACTIVATION_TOKEN\" > \"$0.started\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void NotificationServiceHostTest::cleanup()
{
    QFile::remove(m_folder.filePath(u"vellastrom.started"_s));
    QDBusConnection::disconnectFromBus(u"registrar"_s);
    QDBusConnection::disconnectFromBus(u"service"_s);
    QDBusConnection::disconnectFromBus(u"notifications"_s);
    QDBusConnection::disconnectFromBus(u"distributor"_s);
}

QStringList NotificationServiceHostTest::started() const
{
    QFile file(m_folder.filePath(u"vellastrom.started"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray written = file.readAll();
    if (!written.endsWith('\n'))
        return {};
    return QString::fromUtf8(written.trimmed()).split(u'\n');
}

void NotificationServiceHostTest::aClickAfterTheIdleTimeStillStartsTheApplication()
{
    HostFixture fixture(m_bus, m_folder.filePath(u"vellastrom"_s));
    QVERIFY(fixture.showPush());
    QCOMPARE(fixture.notifications.notifications().first().body, QString::fromLatin1(NotificationService::genericBody));

    // Eleven minutes on screen: the service is still there to take the click.
    fixture.clock->advance(11min);
    drainEvents();
    QCOMPARE(fixture.finished.size(), 0);
    QVERIFY(!fixture.countsDown());
    fixture.notifications.invokeAction(fixture.shownID(), u"default"_s, u"token-1"_s);
    QVERIFY(spinUntil([&] { return started().size() == 3; }));
    QCOMPARE(started().value(0), u"--open-push"_s);
    QCOMPARE(QByteArray::fromBase64(started().value(1).toLatin1()), push);
    QCOMPARE(started().value(2), u"token=token-1"_s);

    // The clicked notification is withdrawn; with nothing left, the service ends once idle.
    QVERIFY(spinUntil([&] { return fixture.countsDown(); }));
    QCOMPARE(fixture.notifications.closed(), QList<quint32>{fixture.shownID()});
    fixture.clock->advance(NotificationServiceHost::idleTime);
    QVERIFY(spinUntil([&] { return fixture.finished.size() == 1; }));
}

void NotificationServiceHostTest::finishesOnceItsNotificationIsDismissed()
{
    HostFixture fixture(m_bus, m_folder.filePath(u"vellastrom"_s));
    QVERIFY(fixture.showPush());
    fixture.clock->advance(1h);
    drainEvents();
    QCOMPARE(fixture.finished.size(), 0);

    fixture.notifications.closeNotification(fixture.shownID(), 2);
    QVERIFY(spinUntil([&] { return fixture.countsDown(); }));
    fixture.clock->advance(NotificationServiceHost::idleTime - 1s);
    drainEvents();
    QCOMPARE(fixture.finished.size(), 0);
    fixture.clock->advance(1s);
    QVERIFY(spinUntil([&] { return fixture.finished.size() == 1; }));
    QVERIFY(started().isEmpty());
}

QTEST_GUILESS_MAIN(NotificationServiceHostTest)
#include "tst_notificationservicehost.moc"
