// Removing a connection, or changing its account, never waits for its server: notifications go
// off here at once, and this computer's removal from the companion and the revocation of its relay
// grants are queued in a data file (the credentials that sign in for it kept in the keyring) and
// retried at the next start and periodically until the companion and the relay accept. Against
// voderi-sim.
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

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

const QByteArray devicesPath = "/api/plugins/vellastrom/devices/";
const QByteArray grantsPath = "/relay/v2/grants/";

std::unique_ptr<ManagedRelayService> simRelayClient(const SimFixture &sim)
{
    return std::make_unique<ManagedRelayService>(
        ManagedRelayService::Options{sim.sim->relayUrl(), std::make_shared<ScriptedSecretItems>()});
}

QByteArray grantPath(const QString &grantID)
{
    return grantsPath + grantID.toLower().toUtf8();
}

// The application model with push services on voderi-sim's relay, and one saved connection.
struct RemovalFixture : AppFixture
{
    std::unique_ptr<ManagedRelayService> relayClient = simRelayClient(sim);
    std::unique_ptr<PushEndpoint> endpoint = std::make_unique<PushEndpoint>(*relayClient);
    std::shared_ptr<PushIdentityStore> identities
        = std::make_shared<PushIdentityStore>(std::make_shared<ScriptedSecretItems>(), u"tests.removals.push"_s);
    ServerConnection connection;

    RemovalFixture()
    {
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

    // Turns notifications on for the current server; returns its companion, registered.
    CompanionModel *registeredCompanion()
    {
        ServerWorkspace *server = loadedServer();
        if (!server)
            return nullptr;
        CompanionModel *companion = server->companion();
        runTask(companion->refreshCapabilities());
        runTask(companion->setNotificationsEnabled(true, {}, true));
        if (companion->notificationError() || !companion->deviceRegistered()) {
            qWarning() << "Not registered:" << companion->notificationError().value_or(QString());
            return nullptr;
        }
        return companion;
    }

    QString companionValue(const QString &suffix) const
    {
        return defaults->value(u"companion."_s + uuidText(connection.id) + suffix).toString();
    }

    int requests(const QByteArray &method, const QByteArray &path) const { return sim.sim->requestCount(method, path); }

    DeviceRemovalQueue &queue() const { return model->deviceRemovals(); }

    // The keyring item that keeps a queued removal's credentials.
    static QString credentialsCopy(const DeviceRemoval &removal)
    {
        return DeviceRemovalQueue::credentialService + u'/' + CredentialStore::account(removal.id);
    }
};

// A queue of its own on voderi-sim's relay, its file in a folder of its own.
struct QueueFixture
{
    QTemporaryDir folder;
    SimFixture sim;
    std::unique_ptr<ManagedRelayService> relayClient = simRelayClient(sim);
    std::shared_ptr<ScriptedKeyring> keyring = std::make_shared<ScriptedKeyring>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    DataFile file{folder.path() + u"/device-removals.json"_s};
    std::unique_ptr<DeviceRemovalQueue> queue;
    bool withRelay = true;
    // The time of day when the queue is built.
    QDateTime startedAt = QDateTime::currentDateTimeUtc();

    void build()
    {
        queue = std::make_unique<DeviceRemovalQueue>(
            file, CredentialStore(keyring).forService(DeviceRemovalQueue::credentialService), clock,
            [this] { return withRelay ? relayClient.get() : nullptr; }, [this] { return startedAt; });
    }

    QList<DeviceRemoval> stored() const
    {
        file.waitForWrites();
        QList<DeviceRemoval> removals;
        for (const JSONValue &record : JSONValue::parse(file.read().value_or("{}"))[u"removals"].array())
            removals.append(DeviceRemoval::fromJson(record));
        return removals;
    }
};

DeviceRemoval grantsOnly(QStringList grantIDs)
{
    DeviceRemoval removal;
    removal.id = QUuid::createUuid();
    removal.serverURL = u"http://127.0.0.1:9/"_s;
    removal.deviceID = QUuid::createUuid();
    removal.grantIDs = std::move(grantIDs);
    removal.queuedAt = QDateTime::currentDateTimeUtc();
    return removal;
}

} // namespace

class DeviceRemovalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadServersConnectionIsRemovedAtOnceAndItsRemovalRetried();
    void accountChangeQueuesTheOldRemovalAndMakesANewGrant();
    void removalOfAQuietConnectionQueuesNothing();
    void grantsStopAtTheFirstRefusalAndResume();
    void queueFileReadsWhatItCan_data();
    void queueFileReadsWhatItCan();
    void aRemovalSharingItsIDLosesNoGrant_data();
    void aRemovalSharingItsIDLosesNoGrant();
    void aRemovalEndsThirtyDaysAfterItWasQueued();
    void anUndatedRemovalEndsThirtyDaysAfterItWasFirstRead();
    void theUserIsToldOfARemovalGivenUp();
    void cleanup();
};

// A queue let go of while it waits to try again ends its pass on the next turn of the event loop.
void DeviceRemovalsTest::cleanup()
{
    drainEvents();
}

void DeviceRemovalsTest::deadServersConnectionIsRemovedAtOnceAndItsRemovalRetried()
{
    RemovalFixture f;
    f.start();
    CompanionModel *companion = f.registeredCompanion();
    QVERIFY(companion);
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
    QCOMPARE(f.queue().removals().size(), 1);
    const DeviceRemoval queued = f.queue().removals().first();
    QCOMPARE(uuidText(queued.deviceID), deviceID);
    QCOMPARE(queued.serverURL, f.connection.serverURL);
    QVERIFY(queued.removeDevice);
    QCOMPARE(queued.grantIDs, QStringList{grantID});
    QVERIFY(!f.keyring->items.contains(AppFixture::credentialItem(f.connection.id)));
    const QString copy = RemovalFixture::credentialsCopy(queued);
    QCOMPARE(
        ServerCredentials::fromJson(JSONValue::parse(f.keyring->items.value(copy))), SimFixture::tokenCredentials());
    const DataFile file(DeviceRemovalQueue::standardFilePath());
    file.waitForWrites();
    const QByteArray written = file.read().value_or(QByteArray());
    QCOMPARE(DeviceRemoval::fromJson(JSONValue::parse(written)[u"removals"].array().value(0)), queued);
    QVERIFY(!written.contains(SimFixture::token));
    // The queue tries at once, and the relay does not answer either.
    QVERIFY(spinUntil([&] { return f.requests("DELETE", grantPath(grantID)) == 1; }));
    QVERIFY(f.sim.sim->companion().devices().contains(deviceID));
    QVERIFY(f.sim.sim->relay().grants().contains(grantID.toLower()));

    // The server answers again, but refuses once more the first time; the application starts
    // again meanwhile and tries the removal at once. The pass stops at the refused grant, and the
    // device stays queued too.
    f.sim.sim->clearFaults();
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"relay/"_s, "DELETE");
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"api/plugins/vellastrom/devices"_s, "DELETE");
    const QByteArray devicePath = devicesPath + deviceID.toUtf8();
    const int deviceDeletes = f.requests("DELETE", devicePath);
    const int grantDeletes = f.requests("DELETE", grantPath(grantID));
    f.model.reset();
    drainEvents();
    f.start();
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.requests("DELETE", devicePath), deviceDeletes + 1);
    QCOMPARE(f.requests("DELETE", grantPath(grantID)), grantDeletes + 1);
    QCOMPARE(f.queue().removals(), QList<DeviceRemoval>{queued});
    QVERIFY(f.sim.sim->companion().devices().contains(deviceID));

    // The next try goes through: the device leaves the companion, the grant is revoked, and
    // the queue and the credentials' copy are gone.
    f.clock->advance(DeviceRemovalQueue::retryInterval);
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::idle; }));
    QVERIFY(f.queue().removals().isEmpty());
    QVERIFY(!f.sim.sim->companion().devices().contains(deviceID));
    QVERIFY(!f.sim.sim->relay().grants().contains(grantID.toLower()));
    QVERIFY(!f.keyring->items.contains(copy));
    file.waitForWrites();
    QCOMPARE(JSONValue::parse(file.read().value_or(QByteArray()))[u"removals"].array().size(), 0);
}

void DeviceRemovalsTest::accountChangeQueuesTheOldRemovalAndMakesANewGrant()
{
    RemovalFixture f;
    f.start();
    CompanionModel *oldCompanion = f.registeredCompanion();
    QVERIFY(oldCompanion);
    const QString oldDevice = uuidText(oldCompanion->deviceID());
    const QString oldGrant = f.companionValue(u".grantID"_s);

    // The connection signs in as another account while the server refuses everything: the old
    // account's device and grant are queued, and stay queued.
    f.sim.sim->injectFault(SimFault::withStatus(503), 100);
    ServerConnection edited = f.connection;
    edited.name = u"sim as ann"_s;
    StartedTask<void> save(f.model->saveConnection(
        edited, SimFixture::passwordCredentials(), f.sim.server(SimFixture::passwordCredentials()), {}));
    QVERIFY(spinUntil([&] { return save.isDone(); }));
    save.result();
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.queue().removals().size(), 1);
    const DeviceRemoval queued = f.queue().removals().first();
    QCOMPARE(uuidText(queued.deviceID), oldDevice);
    QCOMPARE(queued.grantIDs, QStringList{oldGrant});
    // The removal signs in as the old account: the new one may not see the old device.
    QCOMPARE(
        ServerCredentials::fromJson(JSONValue::parse(f.keyring->items.value(RemovalFixture::credentialsCopy(queued)))),
        SimFixture::tokenCredentials());

    // The server answers again. Turning notifications on for the new account registers a new
    // device with a new grant, and the queue removes the old ones, signed in as the old account.
    f.sim.sim->clearFaults();
    f.clock->advance(DeviceRemovalQueue::retryInterval);
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::idle; }));
    QVERIFY(f.queue().removals().isEmpty());
    const QList<HttpRequest> oldDeviceRemovals = f.sim.sim->requestsTo("DELETE", devicesPath + oldDevice.toUtf8());
    QVERIFY(!oldDeviceRemovals.isEmpty());
    QCOMPARE(oldDeviceRemovals.last().header("Authorization"), "Bearer "_ba + SimFixture::token);
    QVERIFY(!f.sim.sim->companion().devices().contains(oldDevice));
    QVERIFY(!f.sim.sim->relay().grants().contains(oldGrant.toLower()));

    CompanionModel *newCompanion = f.registeredCompanion();
    QVERIFY(newCompanion);
    const QString newGrant = f.companionValue(u".grantID"_s);
    QVERIFY(!newGrant.isEmpty());
    QVERIFY(newGrant != oldGrant);
    QVERIFY(uuidText(newCompanion->deviceID()) != oldDevice);
    QVERIFY(f.sim.sim->relay().grants().contains(newGrant.toLower()));
    QVERIFY(f.sim.sim->companion().devices().contains(uuidText(newCompanion->deviceID())));
}

void DeviceRemovalsTest::removalOfAQuietConnectionQueuesNothing()
{
    // Notifications were never on: nothing is left to tell the server, nor kept.
    RemovalFixture f;
    f.start();
    QVERIFY(f.loadedServer());
    runTask(f.model->deleteConnection(f.connection.id, CancellationToken()));
    QVERIFY(f.queue().removals().isEmpty());
    QCOMPARE(f.queue().state(), DeviceRemovalQueue::State::idle);
    QCOMPARE(f.keyring->items.keys().filter(DeviceRemovalQueue::credentialService), QStringList());
}

void DeviceRemovalsTest::grantsStopAtTheFirstRefusalAndResume()
{
    QueueFixture f;
    f.build();
    const QString first = uuidText(QUuid::createUuid());
    const QString second = uuidText(QUuid::createUuid());
    const QString third = uuidText(QUuid::createUuid());
    // A text that names no grant has nothing to revoke and does not stop the walk.
    const DeviceRemoval removal = grantsOnly({first, u"not a grant"_s, second, third});
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"relay/v2/grants/"_s + second.toLower(), "DELETE");
    runTask(f.queue->add(removal, ServerCredentials()));
    // Revoking grants signs in nowhere: no credentials are kept for it.
    QVERIFY(f.keyring->items.isEmpty());
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(first)), 1);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(second)), 1);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(third)), 0);
    DeviceRemoval left = removal;
    left.grantIDs = QStringList{second, third};
    QCOMPARE(f.queue->removals(), QList<DeviceRemoval>{left});
    QCOMPARE(f.stored(), QList<DeviceRemoval>{left});

    f.clock->advance(DeviceRemovalQueue::retryInterval);
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::idle; }));
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(first)), 1);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(second)), 2);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(third)), 1);
    QVERIFY(f.queue->removals().isEmpty());
    QVERIFY(f.stored().isEmpty());
}

void DeviceRemovalsTest::queueFileReadsWhatItCan_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("readable");

    const QByteArray good = grantsOnly({uuidText(QUuid::createUuid())}).toJson().toJson();
    const QByteArray alsoGood = grantsOnly({uuidText(QUuid::createUuid())}).toJson().toJson();
    const QByteArray badGrant = "{\"id\": \"" + uuidText(QUuid::createUuid()).toUtf8()
        + "\", \"server_url\": \"http://127.0.0.1:9/\", \"device_id\": \"" + uuidText(QUuid::createUuid()).toUtf8()
        + "\", \"remove_device\": false, \"grant_ids\": [1]}";
    QTest::newRow("missing") << false << QByteArray() << 0;
    QTest::newRow("empty") << true << QByteArray() << 0;
    QTest::newRow("cut short") << true << "{\"removals\": [" + good.left(good.size() / 2) << 0;
    QTest::newRow("not an object") << true << "[" + good + "]" << 0;
    QTest::newRow("records not a list") << true << "{\"removals\": " + good + "}" << 0;
    QTest::newRow("bad records left out")
        << true << "{\"removals\": [" + good + ", 7, {\"id\": \"x\"}, " + badGrant + ", " + alsoGood + "]}" << 2;
    // Nothing left to do: no device to remove, no grant to revoke.
    const QByteArray finished = grantsOnly({}).toJson().toJson();
    QTest::newRow("finished records left out")
        << true << "{\"removals\": [" + finished + ", " + good + ", " + finished + "]}" << 1;
}

void DeviceRemovalsTest::queueFileReadsWhatItCan()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, contents);
    QFETCH(int, readable);
    QueueFixture f;
    if (exists) {
        QFile written(f.file.path());
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write(contents), contents.size());
    }
    f.build();
    QCOMPARE(f.queue->removals().size(), readable);

    // A removal queued next is kept with what did read, in a file that reads.
    f.withRelay = false;
    const DeviceRemoval added = grantsOnly({uuidText(QUuid::createUuid())});
    runTask(f.queue->add(added, ServerCredentials()));
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.queue->removals().size(), readable + 1);
    QCOMPARE(f.queue->removals().last(), added);
    QCOMPARE(f.stored(), f.queue->removals());
}

void DeviceRemovalsTest::aRemovalSharingItsIDLosesNoGrant_data()
{
    QTest::addColumn<bool>("sameDevice");
    // The grants left after the first pass: a removal's grants are revoked in order, up to the
    // first that the relay refuses.
    QTest::addColumn<bool>("bothLeft");
    QTest::newRow("the same removal twice") << true << true;
    QTest::newRow("another device's removal") << false << false;
}

// A damaged or edited file may name two removals by one id. Of the same device they are one
// removal with the grants of both; of another device, the later one gets an id of its own. The
// relay refuses the first grant once: it stays queued, and both are revoked in the end.
void DeviceRemovalsTest::aRemovalSharingItsIDLosesNoGrant()
{
    QFETCH(bool, sameDevice);
    QFETCH(bool, bothLeft);
    QueueFixture f;
    const QString refused = uuidText(QUuid::createUuid());
    const QString accepted = uuidText(QUuid::createUuid());
    DeviceRemoval first = grantsOnly({refused});
    DeviceRemoval second = first;
    second.grantIDs = {accepted};
    if (!sameDevice) {
        second.deviceID = QUuid::createUuid();
        second.removeDevice = true;
    }
    QFile written(f.file.path());
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(JSONValue(JSONObject{{u"removals"_s, JSONArray{first.toJson(), second.toJson()}}}).toJson());
    written.close();
    f.sim.sim->injectFault(SimFault::withStatus(503), 1, u"relay/v2/grants/"_s + refused.toLower(), "DELETE");

    f.build();
    QCOMPARE(f.queue->removals().size(), sameDevice ? 1 : 2);
    f.queue->retry();
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(refused)), 1);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(accepted)), bothLeft ? 0 : 1);
    QCOMPARE(f.queue->removals().size(), 1);
    QCOMPARE(f.queue->removals().first().grantIDs, (bothLeft ? QStringList{refused, accepted} : QStringList{refused}));
    QCOMPARE(f.stored(), f.queue->removals());
    // Nothing signs in for the device of the removal that took a new id: the credentials kept
    // under the id are not its own.
    QCOMPARE(f.sim.sim->requestsTo("DELETE", devicesPath + uuidText(second.deviceID).toUtf8()).size(), 0);

    f.clock->advance(DeviceRemovalQueue::retryInterval);
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::idle; }));
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(refused)), 2);
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(accepted)), 1);
    QVERIFY(f.queue->removals().isEmpty());
    QVERIFY(f.stored().isEmpty());
}

// A removal that the server and the relay keep refusing is tried for 30 days from when it was
// queued, in this run or an earlier one; then its copy of the credentials goes and its owner is
// told.
void DeviceRemovalsTest::aRemovalEndsThirtyDaysAfterItWasQueued()
{
    QueueFixture f;
    DeviceRemoval earlier = grantsOnly({uuidText(QUuid::createUuid())});
    earlier.queuedAt = QDateTime::currentDateTimeUtc().addDays(-31);
    QFile written(f.file.path());
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(JSONValue(JSONObject{{u"removals"_s, JSONArray{earlier.toJson()}}}).toJson());
    written.close();
    f.sim.sim->injectFault(SimFault::withStatus(503), 1000);
    f.build();
    QList<DeviceRemoval> gaveUp;
    f.queue->setGaveUp([&](const QList<DeviceRemoval> &removals) { gaveUp += removals; });

    DeviceRemoval removal = grantsOnly({uuidText(QUuid::createUuid())});
    removal.serverURL = f.sim.connection().serverURL;
    removal.removeDevice = true;
    // Dated by the queue, on its clock.
    removal.queuedAt = QDateTime();
    runTask(f.queue->add(removal, SimFixture::tokenCredentials()));
    const QString copy = DeviceRemovalQueue::credentialService + u'/' + CredentialStore::account(removal.id);
    QVERIFY(f.keyring->items.contains(copy));
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(gaveUp, QList<DeviceRemoval>{earlier});
    QCOMPARE(f.queue->removals().size(), 1);
    const DeviceRemoval queued = f.queue->removals().first();
    QCOMPARE(queued.id, removal.id);
    QCOMPARE(f.stored(), f.queue->removals());

    // A day before its end it is tried and kept.
    const QByteArray revocation = grantPath(removal.grantIDs.first());
    const int firstRevocations = f.sim.sim->requestCount("DELETE", revocation);
    f.clock->advance(DeviceRemovalQueue::giveUpAfter - std::chrono::days(1));
    QVERIFY(spinUntil([&] {
        return f.sim.sim->requestCount("DELETE", revocation) > firstRevocations
            && f.queue->state() == DeviceRemovalQueue::State::waiting;
    }));
    QCOMPARE(f.queue->removals(), QList<DeviceRemoval>{queued});
    QCOMPARE(gaveUp.size(), 1);

    const int revocations = f.sim.sim->requestCount("DELETE", revocation);
    f.clock->advance(std::chrono::days(1));
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::idle; }));
    // It was tried once more before it ended.
    QCOMPARE(f.sim.sim->requestCount("DELETE", revocation), revocations + 1);
    QCOMPARE(gaveUp, (QList<DeviceRemoval>{earlier, queued}));
    QVERIFY(f.queue->removals().isEmpty());
    QVERIFY(f.stored().isEmpty());
    QVERIFY(!f.keyring->items.contains(copy));
}

// A removal that an earlier version queued without its date is dated when it is first read, and
// that date stays across restarts: while the relay keeps refusing, it is given up 30 days later.
void DeviceRemovalsTest::anUndatedRemovalEndsThirtyDaysAfterItWasFirstRead()
{
    QueueFixture f;
    DeviceRemoval undated = grantsOnly({uuidText(QUuid::createUuid())});
    undated.queuedAt = QDateTime();
    QVERIFY(!undated.toJson().object().contains(u"queued_at"_s));
    QFile written(f.file.path());
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write(JSONValue(JSONObject{{u"removals"_s, JSONArray{undated.toJson()}}}).toJson());
    written.close();
    f.sim.sim->injectFault(SimFault::withStatus(503), 1000);
    const QDateTime firstRead = f.startedAt;
    f.build();
    f.queue->retry();
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::waiting; }));
    DeviceRemoval dated = undated;
    dated.queuedAt = firstRead;
    QCOMPARE(f.queue->removals(), QList<DeviceRemoval>{dated});
    QCOMPARE(f.stored(), f.queue->removals());

    // The application starts again 31 days later; the relay still refuses.
    f.queue.reset();
    drainEvents();
    f.startedAt = firstRead.addDays(31);
    f.build();
    QList<DeviceRemoval> gaveUp;
    f.queue->setGaveUp([&](const QList<DeviceRemoval> &removals) { gaveUp += removals; });
    const int revocations = f.sim.sim->requestCount("DELETE", grantPath(undated.grantIDs.first()));
    f.queue->retry();
    QVERIFY(spinUntil([&] { return f.queue->state() == DeviceRemovalQueue::State::idle; }));
    QCOMPARE(f.sim.sim->requestCount("DELETE", grantPath(undated.grantIDs.first())), revocations + 1);
    QCOMPARE(gaveUp, QList<DeviceRemoval>{dated});
    QVERIFY(f.queue->removals().isEmpty());
    QVERIFY(f.stored().isEmpty());
}

// The removal of a connection whose server never answers again ends after 30 days, and the
// Connection alert says so.
void DeviceRemovalsTest::theUserIsToldOfARemovalGivenUp()
{
    RemovalFixture f;
    f.start();
    QVERIFY(f.registeredCompanion());
    f.sim.sim->injectFault(SimFault::withStatus(503), 1000);
    runTask(f.model->deleteConnection(f.connection.id, CancellationToken()));
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::waiting; }));
    QCOMPARE(f.model->storageError(), std::nullopt);

    f.clock->advance(DeviceRemovalQueue::giveUpAfter);
    QVERIFY(spinUntil([&] { return f.queue().state() == DeviceRemovalQueue::State::idle; }));
    QVERIFY(f.queue().removals().isEmpty());
    QCOMPARE(f.model->storageError(),
        u"Vellastrom stopped trying to remove this computer from the notifications of "_s + f.connection.serverURL
            + u": it could not be done in 30 days."_s);
}

QTEST_GUILESS_MAIN(DeviceRemovalsTest)
#include "tst_deviceremovals.moc"
