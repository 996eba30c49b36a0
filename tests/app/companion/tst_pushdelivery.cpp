// A push from the server's companion to the desktop and back to its chat: voderi-sim's companion
// seals it for the registered identity and POSTs it to the endpoint a UnifiedPush distributor gave
// the application; the distributor hands it over the bus to whichever process owns the
// application's name (the application, or the notification service that the bus starts); the
// notification shows its text, and clicking it opens the chat.
#include "AppFixture.h"
#include "FakeNotificationServer.h"
#include "FakePushDistributor.h"
#include "PrivateSessionBus.h"
#include "SimCompanion.h"

#include "companion/CompanionModel.h"
#include "companion/NotificationAppDelegate.h"
#include "companion/PushNotifications.h"
#include "identity/PushIdentityStore.h"
#include "service/ApplicationBus.h"
#include "support/DetachedTask.h"

#include "dbus/DBusCall.h"
#include "defaults/SettingsUserDefaults.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

const QString previewTitle = u"<b>Writer</b> & co"_s;
const QString previewBody = u"Q&A <img src=x> done"_s;

// The application model on the simulator, its companion's capabilities read.
struct PushFixture : AppFixture
{
    ServerWorkspace *server = nullptr;

    PushFixture()
    {
        addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
        start();
        server = loadedServer();
        if (server)
            runTask(server->companion()->refreshCapabilities());
    }
};

} // namespace

class PushDeliveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aPushWhileTheApplicationRuns();
    void aPushWhileOnlyTheNotificationServiceRuns();

private:
    // The application's delegate with its notifications configured; it claims the bus name.
    std::unique_ptr<NotificationAppDelegate> makeApplication();
    // The same, once it owns the bus name.
    std::unique_ptr<NotificationAppDelegate> startApplication();
    // Registers for pushes and registers the device with the companion; returns the endpoint.
    QString registerDevice(PushFixture &fixture);
    // The companion sends a push for the chat; true once its endpoint took it.
    bool sendPush(PushFixture &fixture, const QString &sessionID);
    std::optional<qint64> serviceProcess() const;

    QTemporaryDir m_folder;
    PrivateSessionBus m_bus;
    std::optional<FakePushDistributor> m_distributor;
    std::optional<FakeNotificationServer> m_notifications;
    // Made once the private bus is this process's session bus.
    std::shared_ptr<PushIdentityStore> m_store;
    QList<qint64> m_services;
};

void PushDeliveryTest::initTestCase()
{
    // The notification service that the bus starts reads the same settings (the push
    // registration) as the application here.
    QVERIFY(m_folder.isValid());
    qputenv("XDG_CONFIG_HOME", m_folder.filePath(u"config"_s).toUtf8());
    QVERIFY(m_bus.start());
    m_store = PushIdentityStore::standard();
    const QString launcher = m_folder.filePath(u"vellastrom"_s);
    QFile script(launcher);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.arguments\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(m_bus.addActivatableService(QString::fromLatin1(ApplicationBus::name),
        QStringLiteral(VELLASTROM_NOTIFICATIONS_PATH) + u" --application="_s + launcher));
}

void PushDeliveryTest::init()
{
    m_distributor.emplace(m_bus.connect(u"distributor"_s));
    m_notifications.emplace(m_bus.connect(u"notifications"_s));
}

void PushDeliveryTest::cleanup()
{
    // The notification service ends itself once idle; one that a failed test left waiting goes now.
    for (const qint64 process : std::as_const(m_services))
        ::kill(pid_t(process), SIGTERM);
    m_services.clear();
    m_distributor.reset();
    m_notifications.reset();
}

std::unique_ptr<NotificationAppDelegate> PushDeliveryTest::makeApplication()
{
    auto delegate = std::make_unique<NotificationAppDelegate>(QDBusConnection::sessionBus(),
        std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()), m_store, Clock::system());
    // The application here is this test; the notification service is the one built beside it.
    delegate->setHandOverExecutables({QStringLiteral(VELLASTROM_NOTIFICATIONS_PATH)});
    delegate->configureNotifications();
    return delegate;
}

std::unique_ptr<NotificationAppDelegate> PushDeliveryTest::startApplication()
{
    auto delegate = makeApplication();
    if (runTask(delegate->claimBusName()) != NotificationAppDelegate::BusNameClaim::owned)
        return nullptr;
    return delegate;
}

QString PushDeliveryTest::registerDevice(PushFixture &fixture)
{
    PushNotifications &notifications = PushNotifications::instance();
    runTask(notifications.refresh());
    if (!spinUntil([&] { return notifications.deviceToken().has_value(); })) {
        qWarning("No push endpoint: %s", qPrintable(notifications.errorText()));
        return {};
    }
    CompanionModel &companion = *fixture.server->companion();
    const PushDecryptionIdentity identity
        = runTask(m_store->identity(*companion.capabilities(), companion.connectionID(), companion.deviceID()));
    runTask(fixture.server->client()->registerCompanionDevice(companion.deviceID(), *notifications.deviceToken(),
        PushNotifications::pushEnvironment(), {{u"writer"_s, u"s1"_s}, {u"writer"_s, u"s2"_s}}, identity.publicKey(),
        false));
    return *notifications.deviceToken();
}

bool PushDeliveryTest::sendPush(PushFixture &fixture, const QString &sessionID)
{
    SimPushEvent event;
    event.profileID = u"writer"_s;
    event.sessionID = sessionID;
    event.preview = PushNotificationPreview{previewTitle + u' ' + sessionID, previewBody};
    const std::unique_ptr<QNetworkReply> reply(
        fixture.sim.sim->companion().sendPush(uuidText(fixture.server->companion()->deviceID()), event));
    return reply && spinUntil([&] { return reply->isFinished(); }) && reply->error() == QNetworkReply::NoError;
}

std::optional<qint64> PushDeliveryTest::serviceProcess() const
{
    const auto owner = QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(ApplicationBus::name));
    if (!owner.isValid())
        return std::nullopt;
    return qint64(owner.value());
}

void PushDeliveryTest::aPushWhileTheApplicationRuns()
{
    PushFixture fixture;
    QVERIFY(fixture.server);
    const auto application = startApplication();
    QVERIFY(application);
    const QString endpoint = registerDevice(fixture);
    QVERIFY(endpoint.startsWith(u"http://127.0.0.1:"_s));

    QVERIFY(sendPush(fixture, u"s1"_s));
    QVERIFY(spinUntil([&] { return m_notifications->notifications().size() == 1; }));
    const FakeNotificationServer::Notification shown = m_notifications->notifications().first();
    QCOMPARE(shown.summary, previewTitle + u" s1"_s);
    QCOMPARE(shown.body, previewBody);
    QCOMPARE(shown.hints.value(u"desktop-entry"_s).toString(), u"co.brisvel.Corvanel"_s);
    QCOMPARE(runTask(m_store->extensionDiagnostic())->result, u"decrypted"_s);

    m_notifications->invokeAction(shown.id);
    QVERIFY(spinUntil([&] {
        return fixture.model->currentServer()->chatPath() == QList<ConversationRoute>{{u"writer"_s, u"s1"_s}};
    }));
    QVERIFY(spinUntil([&] { return m_notifications->closed() == QList<quint32>{shown.id}; }));
    QCOMPARE(m_notifications->notifications().size(), 1);
}

void PushDeliveryTest::aPushWhileOnlyTheNotificationServiceRuns()
{
    PushFixture fixture;
    QVERIFY(fixture.server);
    {
        const auto application = startApplication();
        QVERIFY(application);
        QVERIFY(!registerDevice(fixture).isEmpty());
    }
    // Another process holds the name the notification service once took to prove itself by: it
    // costs the service none of its clicks, nor can it hand over a push of its own.
    QDBusConnection squatter = m_bus.connect(u"squatter"_s);
    QVERIFY(squatter.interface()->registerService(u"co.brisvel.Corvanel.NotificationService"_s).isValid());
    // The application has quit: the bus starts the notification service for the pushes.
    QVERIFY(sendPush(fixture, u"s1"_s));
    QVERIFY(spinUntil([&] { return m_notifications->notifications().size() == 1; }, std::chrono::seconds(20)));
    const std::optional<qint64> service = serviceProcess();
    QVERIFY(service);
    QVERIFY(*service != QCoreApplication::applicationPid());
    m_services.append(*service);
    QVERIFY(sendPush(fixture, u"s2"_s));
    QVERIFY(spinUntil([&] { return m_notifications->notifications().size() == 2; }));
    const FakeNotificationServer::Notification first = m_notifications->notifications().at(0);
    const FakeNotificationServer::Notification second = m_notifications->notifications().at(1);
    QCOMPARE(first.summary, previewTitle + u" s1"_s);
    QCOMPARE(first.body, previewBody);
    QCOMPARE(second.summary, previewTitle + u" s2"_s);
    QVERIFY(second.id != first.id);
    QCOMPARE(runTask(m_store->extensionDiagnostic())->result, u"decrypted"_s);

    // A click while the application is not running starts it with the push.
    m_notifications->invokeAction(first.id);
    const QString arguments = m_folder.filePath(u"vellastrom.arguments"_s);
    QByteArray written;
    QVERIFY(spinUntil([&] {
        QFile started(arguments);
        written = started.open(QIODevice::ReadOnly) ? started.readAll() : QByteArray();
        return written.count('\n') >= 2;
    }));
    const QList<QByteArray> lines = written.trimmed().split('\n');
    QCOMPARE(lines.value(0), "--open-push"_ba);
    QCOMPARE(QByteArray::fromBase64(lines.value(1)), m_distributor->posted().value(0));

    // The application starts with it, as a new process does: its delegate and model are built,
    // and the push is opened before the saved servers have loaded from the keyring. Its chat
    // opens once they have; it takes the bus name back, and a click on the service's other
    // notification is handed to it.
    fixture.server = nullptr;
    fixture.model.reset();
    PushNotifications::instance().setOpen({});
    const auto application = makeApplication();
    runDetached([](NotificationAppDelegate *delegate) -> QCoro::Task<void> { co_await delegate->claimBusName(); }(
                                                          application.get()));
    application->openPush(QByteArray::fromBase64(lines.value(1)));
    QVERIFY(spinUntil([] { return PushNotifications::instance().pendingDestination().has_value(); }));
    fixture.model = std::make_unique<AppModel>(fixture.defaults, CredentialStore(fixture.keyring), fixture.clock);
    QVERIFY(spinUntil([&] {
        const ServerWorkspace *server = fixture.model->currentServer();
        return server && server->chatPath() == QList<ConversationRoute>{{u"writer"_s, u"s1"_s}};
    }));
    QVERIFY(spinUntil([&] { return application->ownsBusName(); }));
    m_notifications->invokeAction(second.id);
    QVERIFY(spinUntil([&] {
        return fixture.model->currentServer()->chatPath() == QList<ConversationRoute>{{u"writer"_s, u"s2"_s}};
    }));
    QVERIFY(spinUntil([&] { return m_notifications->closed().size() == 2; }));
    QCOMPARE(m_notifications->notifications().size(), 2);

    // The process holding that name replays the first push, still valid: it opens nothing.
    QDBusMessage replay = QDBusMessage::createMethodCall(QString::fromLatin1(ApplicationBus::name),
        QString::fromLatin1(ApplicationBus::path), QString::fromLatin1(ApplicationBus::pushInterface),
        QString::fromLatin1(ApplicationBus::openPushMethod));
    replay << m_distributor->posted().value(0) << QString();
    QCOMPARE(runTask(callDBus(squatter, replay)).type(), QDBusMessage::ReplyMessage);
    QVERIFY(!spinUntil(
        [&] {
            return fixture.model->currentServer()->chatPath() == QList<ConversationRoute>{{u"writer"_s, u"s1"_s}};
        },
        std::chrono::seconds(2)));
    QDBusConnection::disconnectFromBus(u"squatter"_s);
}

QTEST_GUILESS_MAIN(PushDeliveryTest)
#include "tst_pushdelivery.moc"
