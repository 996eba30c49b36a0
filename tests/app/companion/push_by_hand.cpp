// For trying encrypted notifications by hand with the application closed: a voderi-sim (demo
// data) and a UnifiedPush distributor on the session bus. It saves a connection to its simulator
// in the user's settings and keyring, turns notifications on for it as the companion pane does
// (the distributor's endpoint, the relay's proof by push, the grant, the companion registration;
// the relay is the simulator's, since the application's is built in), and then lets the
// application's part go, so that the bus starts the notification service for the next push. Each
// line "push <bot> <chat>" on standard input then makes the companion send a push through the
// relay whose title and body hold markup (the demo chats: "push default welcome",
// "push default release-notes", "push default last-quarter"). Not a test.
//
// It needs a session of its own: a display with a window manager, a dbus-daemon whose only
// service folder holds co.brisvel.Corvanel.service with
// Exec=<build>/Vellastrom/vellastrom-notifications, gnome-keyring-daemon --unlock on that bus, and
// a notification server (dunst). Start the bus with HOME and the XDG folders already set, since the
// service it starts, and the application the service starts on a click, must read the settings and
// keyring this program wrote. Then, on that bus and display:
//   build/test/tests/app/companion/push_by_hand
// Click with "dunstctl action 0" (no X input, so that dunst's idle rules are not disturbed), and
// watch the bus with dbus-monitor.
#include "FakePushDistributor.h"
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimRelay.h"
#include "SimServer.h"

#include "api/DashboardServer.h"
#include "companion/CompanionModel.h"
#include "companion/ManagedRelayService.h"
#include "companion/NotificationAppDelegate.h"
#include "companion/PushNotifications.h"
#include "companion/StandardPushServices.h"
#include "identity/PushIdentityStore.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "support/DataFile.h"
#include "text/UuidText.h"

#include "async/Clock.h"
#include "defaults/SettingsUserDefaults.h"
#include "keyring/SecretServiceItems.h"
#include "keyring/SecretServiceKeyring.h"

#include <QFile>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    say(u"push_by_hand: "_s + why);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        fail(u"no session bus"_s);

    QFile seedFile(QStringLiteral(DEMO_SEED));
    if (!seedFile.open(QIODevice::ReadOnly))
        fail(u"no demo seed"_s);
    SimServer sim(SimData::fromSeed(JSONValue::parse(seedFile.readAll())));
    if (!sim.listen())
        fail(sim.listenError());
    FakePushDistributor distributor(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"distributor"_s));
    if (!distributor.isReady())
        fail(u"the distributor's name is taken"_s);

    auto defaults = std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath());
    auto keyring = std::make_shared<SecretServiceItems>();
    std::optional<ManagedRelayService> relay(ManagedRelayService::Options{sim.relayUrl(), keyring, Clock::system()});
    {
        auto delegate
            = std::make_unique<NotificationAppDelegate>(bus, defaults, PushIdentityStore::standard(), Clock::system());
        delegate->configureNotifications();
        if (runTask(delegate->claimBusName()) != NotificationAppDelegate::BusNameClaim::owned)
            fail(u"the application's bus name is taken"_s);
        PushNotifications::instance().setEnrollmentHandler([&relay](JSONValue userInfo) -> QCoro::Task<void> {
            if (const auto challenge = ManagedRelayService::challenge(userInfo))
                co_await relay->accept(*challenge);
        });
        AppModel model(defaults, CredentialStore(std::make_shared<SecretServiceKeyring>(keyring)), Clock::system());
        if (!spinUntil([&] { return !model.isLoadingConnections(); }))
            fail(u"the saved connections did not load"_s);
        const ServerConnection connection{QUuid::createUuid(), u"Demo <b>server</b>"_s, sim.baseUrl().toString()};
        const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, u"demo-token"_s};
        const auto client = DashboardServer::create(connection, credentials);
        runTask(model.saveConnection(connection, credentials, client, runTask(client->profiles())));
        CompanionModel *companion = model.currentServer()->companion();
        runTask(companion->refreshCapabilities());
        CompanionModel::PushServices services = standardPushServices(Clock::system());
        services.relay = &*relay;
        companion->setPushServices(std::move(services));
        runTask(companion->setNotificationsEnabled(true, model.currentServer()->pushSubscriptions(), true),
            std::chrono::seconds(60));
        if (!companion->deviceRegistered())
            fail(u"not registered: "_s + companion->notificationError().value_or(QString()));
        say(u"registered device %1 at %2 (endpoint %3)"_s.arg(uuidText(companion->deviceID()), sim.baseUrl().toString(),
            PushNotifications::instance().deviceToken().value_or(QString())));
        PushNotifications::instance().setEnrollmentHandler({});
        // The application quits.
    }
    DataFile::waitForAllWrites();
    say(u"the application's part has gone; type: push <bot> <chat>"_s);

    const QString deviceID = sim.companion().devices().firstKey();
    std::vector<std::unique_ptr<QNetworkReply>> sent;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char line[512];
        if (!std::fgets(line, sizeof line, stdin)) {
            QGuiApplication::quit();
            return;
        }
        const QStringList words = QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
        if (words.size() != 3 || words[0] != u"push") {
            say(u"type: push <bot> <chat>"_s);
            return;
        }
        SimPushEvent event;
        event.profileID = words[1].trimmed();
        event.sessionID = words[2].trimmed();
        event.preview
            = PushNotificationPreview{u"<b>Assistant</b> & co"_s, u"Q&A <i>done</i> <a href=\"x\">link</a>"_s};
        QNetworkReply *reply = sim.companion().sendPush(deviceID, event);
        if (!reply) {
            say(u"the companion sends nothing"_s);
            return;
        }
        QObject::connect(reply, &QNetworkReply::finished, &application, [reply, &sim] {
            say(u"push sent: %1; delivered by the relay so far: %2"_s
                    .arg(reply->error() == QNetworkReply::NoError ? u"ok"_s : reply->errorString())
                    .arg(sim.relay().deliveredPushes()));
        });
        sent.emplace_back(reply);
    });
    return QGuiApplication::exec();
}
