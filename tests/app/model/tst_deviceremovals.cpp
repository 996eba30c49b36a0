// Removing a connection never waits for its server: notifications go off here at once, and this
// computer's removal from the companion and the revocation of its relay grants are queued in a
// data file (the credentials that sign in for it kept in the keyring) and retried at the next
// start and periodically until the companion and the relay accept. Against voderi-sim.
#include "AppFixture.h"
#include "PushEndpoint.h"
#include "ScriptedSecretItems.h"
#include "SimCompanion.h"
#include "SimRelay.h"

#include "companion/CompanionModel.h"
#include "companion/ManagedRelayService.h"
#include "identity/PushIdentityStore.h"
#include "model/DeviceRemovalQueue.h"
#include "support/DataFile.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray devicesPath = "/api/plugins/vellastrom/devices/";
const QByteArray grantsPath = "/relay/v2/grants/";

// The application model with push services on voderi-sim's relay, and one saved connection.
struct RemovalFixture : AppFixture
{
    std::unique_ptr<ManagedRelayService> relayClient;
    std::unique_ptr<PushEndpoint> endpoint;
    std::shared_ptr<PushIdentityStore> identities
        = std::make_shared<PushIdentityStore>(std::make_shared<ScriptedSecretItems>(), u"tests.removals.push"_s);
    ServerConnection connection;

    RemovalFixture()
    {
        ManagedRelayService::Options options{sim.sim->relayUrl(), std::make_shared<ScriptedSecretItems>()};
        // A relay that stops answering fails a request soon.
        options.requestTimeout = std::chrono::seconds(1);
        relayClient = std::make_unique<ManagedRelayService>(options);
        endpoint = std::make_unique<PushEndpoint>(*relayClient);
        connection = addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
        pushServices = [this] {
            CompanionModel::PushServices services;
            services.relay = relayClient.get();
            services.identities = identities;
            services.deviceToken = [this] { return std::optional(endpoint->token()); };
            services.environment = u"sandbox"_s;
            services.refresh = []() -> QCoro::Task<void> { co_return; };
            services.authorize = []() -> QCoro::Task<bool> { co_return true; };
            services.clock = clock;
            return services;
        };
    }

    QString companionValue(const QString &suffix) const
    {
        return defaults->value(u"companion."_s + uuidText(connection.id) + suffix).toString();
    }

    int requests(const QByteArray &method, const QByteArray &path) const { return sim.sim->requestCount(method, path); }
};

} // namespace

class DeviceRemovalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadServersConnectionIsRemovedAtOnceAndItsRemovalRetried();
    void removalOfAQuietConnectionQueuesNothing();
};

void DeviceRemovalsTest::deadServersConnectionIsRemovedAtOnceAndItsRemovalRetried()
{
    RemovalFixture f;
    f.start();
    ServerWorkspace *server = f.loadedServer();
    QVERIFY(server);
    CompanionModel *companion = server->companion();
    runTask(companion->refreshCapabilities());
    runTask(companion->setNotificationsEnabled(true, {}, true));
    QCOMPARE(companion->notificationError().value_or(u"none"_s), u"none"_s);
    QVERIFY(companion->deviceRegistered());
    const QString deviceID = uuidText(companion->deviceID());
    const QString grantID = f.companionValue(u".grantID"_s);
    QVERIFY(f.sim.sim->companion().devices().contains(deviceID));
    QVERIFY(f.sim.sim->relay().grants().contains(grantID.toLower()));

    // The server stops answering. The removal does not wait for it (its requests would time out
    // after a minute): the connection and its notifications are gone here at once.
    f.sim.sim->injectFault(SimFault::unanswered(), 100);
    StartedTask<void> deletion(f.model->deleteConnection(f.connection.id, CancellationToken()));
    QVERIFY(spinUntil([&] { return deletion.isDone(); }));
    deletion.result();
    QVERIFY(!f.model->servers().contains(f.connection.id));
    QVERIFY(f.model->connections().isEmpty());
    QCOMPARE(f.companionValue(u".notifications"_s), u"false"_s);
    QCOMPARE(runTask(f.identities->records()).records.size(), 0);

    // What the server and the relay still have to be told is queued, the credentials that sign
    // in for it in the keyring and never in the file.
    QCOMPARE(f.model->deviceRemovals().removals().size(), 1);
    const DeviceRemoval queued = f.model->deviceRemovals().removals().first();
    QCOMPARE(uuidText(queued.deviceID), deviceID);
    QCOMPARE(queued.serverURL, f.connection.serverURL);
    QVERIFY(queued.removeDevice);
    QCOMPARE(queued.grantIDs, QStringList{grantID});
    QVERIFY(!f.keyring->items.contains(AppFixture::credentialItem(f.connection.id)));
    const QString copy = DeviceRemovalQueue::credentialService + u'/' + uuidText(queued.id);
    QCOMPARE(
        ServerCredentials::fromJson(JSONValue::parse(f.keyring->items.value(copy))), SimFixture::tokenCredentials());
    const DataFile file(DeviceRemovalQueue::standardFilePath());
    file.waitForWrites();
    const QByteArray written = file.read().value_or(QByteArray());
    QCOMPARE(DeviceRemoval::fromJson(JSONValue::parse(written)[u"removals"].array().value(0)), queued);
    QVERIFY(!written.contains(SimFixture::token));
    QVERIFY(f.sim.sim->companion().devices().contains(deviceID));
    QVERIFY(f.sim.sim->relay().grants().contains(grantID.toLower()));

    // The server answers again, but refuses once more the first time; the application starts
    // again meanwhile and tries the removal at once.
    f.sim.sim->clearFaults();
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"relay/"_s, "DELETE");
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"api/plugins/vellastrom/devices"_s, "DELETE");
    const QByteArray devicePath = devicesPath + deviceID.toUtf8();
    const QByteArray grantPath = grantsPath + grantID.toLower().toUtf8();
    const int deviceDeletes = f.requests("DELETE", devicePath);
    const int grantDeletes = f.requests("DELETE", grantPath);
    f.model.reset();
    drainEvents();
    f.start();
    QVERIFY(spinUntil([&] {
        return f.requests("DELETE", devicePath) > deviceDeletes && f.requests("DELETE", grantPath) > grantDeletes;
    }));
    drainEvents();
    QCOMPARE(f.model->deviceRemovals().removals(), QList<DeviceRemoval>{queued});
    QVERIFY(f.sim.sim->companion().devices().contains(deviceID));

    // The next try goes through: the device leaves the companion, the grant is revoked, and
    // the queue and the credentials' copy are gone.
    f.clock->advance(DeviceRemovalQueue::retryInterval);
    QVERIFY(spinUntil([&] { return f.model->deviceRemovals().removals().isEmpty(); }));
    QVERIFY(!f.sim.sim->companion().devices().contains(deviceID));
    QVERIFY(!f.sim.sim->relay().grants().contains(grantID.toLower()));
    QVERIFY(spinUntil([&] { return !f.keyring->items.contains(copy); }));
    QVERIFY(spinUntil([&] { return f.model->deviceRemovals().isIdle(); }));
    file.waitForWrites();
    QCOMPARE(JSONValue::parse(file.read().value_or(QByteArray()))[u"removals"].array().size(), 0);
}

void DeviceRemovalsTest::removalOfAQuietConnectionQueuesNothing()
{
    // Notifications were never on: nothing is left to tell the server, nor kept.
    RemovalFixture f;
    f.start();
    QVERIFY(f.loadedServer());
    runTask(f.model->deleteConnection(f.connection.id, CancellationToken()));
    QVERIFY(f.model->deviceRemovals().removals().isEmpty());
    QVERIFY(f.model->deviceRemovals().isIdle());
    QCOMPARE(f.keyring->items.keys().filter(DeviceRemovalQueue::credentialService), QStringList());
}

QTEST_GUILESS_MAIN(DeviceRemovalsTest)
#include "tst_deviceremovals.moc"
