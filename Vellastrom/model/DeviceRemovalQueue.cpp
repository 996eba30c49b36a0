#include "model/DeviceRemovalQueue.h"

#include "api/DashboardServer.h"
#include "async/ResumeLater.h"
#include "companion/ManagedRelayService.h"
#include "errors/CancelledError.h"
#include "errors/Error.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "text/UuidText.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcDeviceRemovalQueue, "vellastrom.device-removals")

// Folds a record into the removals read before it. Two records of one id (a damaged or edited
// file) would act as one: of the same device at the same server, they become one removal with the
// grants of both; of another, the later one takes an id of its own. Its device stays where it is,
// as the credentials kept under the id are not its own, but its grants, which need no sign-in,
// are revoked.
void addRead(QList<DeviceRemoval> &removals, QHash<QUuid, qsizetype> &byID, DeviceRemoval removal)
{
    const auto found = byID.constFind(removal.id);
    if (found == byID.cend()) {
        byID.insert(removal.id, removals.size());
        removals.append(std::move(removal));
        return;
    }
    DeviceRemoval &first = removals[*found];
    if (first.serverURL == removal.serverURL && first.deviceID == removal.deviceID) {
        first.removeDevice = first.removeDevice || removal.removeDevice;
        QSet<QString> known(first.grantIDs.cbegin(), first.grantIDs.cend());
        for (const QString &grantID : std::as_const(removal.grantIDs)) {
            if (!known.contains(grantID)) {
                known.insert(grantID);
                first.grantIDs.append(grantID);
            }
        }
        if (removal.queuedAt.isValid() && (!first.queuedAt.isValid() || removal.queuedAt < first.queuedAt))
            first.queuedAt = removal.queuedAt;
        return;
    }
    qCWarning(lcDeviceRemovalQueue) << "A queued device removal shares its id with another; it gets its own";
    removal.id = QUuid::createUuid();
    removal.removeDevice = false;
    addRead(removals, byID, std::move(removal));
}

// The queued removals that are left to do, each id once, those of unknown date dated `now`; a file
// that is missing or does not read is an empty queue, and a record that does not read is left out.
// `changed` tells whether a removal was dated or ids were made unique: the file is to say so too,
// or the next start would date the removal anew.
QList<DeviceRemoval> readRemovals(const DataFile &file, const QDateTime &now, bool &changed)
{
    QList<DeviceRemoval> removals;
    const std::optional<QByteArray> stored = file.read();
    if (!stored)
        return removals;
    JSONArray records;
    try {
        records = JSONValue::parse(*stored)[u"removals"].array();
    } catch (const Error &error) {
        qCWarning(lcDeviceRemovalQueue) << "The device removal queue does not read:" << error.message();
        return removals;
    }
    QHash<QUuid, qsizetype> byID;
    for (const JSONValue &record : std::as_const(records)) {
        try {
            DeviceRemoval removal = DeviceRemoval::fromJson(record);
            // Saving leaves finished ones out too.
            if (removal.isDone())
                continue;
            if (!removal.queuedAt.isValid()) {
                removal.queuedAt = now;
                changed = true;
            }
            const qsizetype before = removals.size();
            const QUuid id = removal.id;
            addRead(removals, byID, std::move(removal));
            changed = changed || removals.size() == before || removals.constLast().id != id;
        } catch (const Error &error) {
            qCWarning(lcDeviceRemovalQueue) << "A queued device removal does not read:" << error.message();
        }
    }
    return removals;
}

// A server address as the log shows it: without a user name or password it may carry.
QString loggedAddress(const QString &serverURL)
{
    return QUrl(serverURL).adjusted(QUrl::RemoveUserInfo).toString();
}

// Whether the companion's answer means the device is no longer there.
bool isRemovedAlready(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.isServer(404);
    } catch (...) {
        return false;
    }
}

} // namespace

const QString DeviceRemovalQueue::credentialService = u"co.brisvel.Corvanel.device-removals"_s;

DeviceRemovalQueue::DeviceRemovalQueue(DataFile file, CredentialStore credentials, std::shared_ptr<Clock> clock,
    std::function<ManagedRelayService *()> relay, const WallClock &wallClock)
    : m_file(std::move(file))
    , m_credentials(std::move(credentials))
    , m_clock(std::move(clock))
    , m_relay(std::move(relay))
    , m_madeAt(wallClock())
    , m_madeOn(m_clock->now())
{
    bool changed = false;
    m_removals = readRemovals(m_file, m_madeAt, changed);
    if (changed)
        save();
}

QString DeviceRemovalQueue::standardFilePath()
{
    return DataFile::standardFolder() + u"/device-removals.json"_s;
}

QCoro::Task<void> DeviceRemovalQueue::add(DeviceRemoval removal, ServerCredentials credentials)
{
    const CancellationToken alive = m_lifetime.token();
    const CredentialStore store = m_credentials;
    // Revoking grants needs no sign-in.
    if (removal.removeDevice) {
        co_await store.save(std::move(credentials), removal.id);
        if (alive.isCancelled())
            throw CancelledError();
    }
    if (!removal.queuedAt.isValid())
        removal.queuedAt = now();
    m_removals.append(removal);
    save();
    retry();
}

void DeviceRemovalQueue::retry()
{
    if (m_state != State::idle) {
        m_again = true;
        m_wait.cancel();
        return;
    }
    if (m_removals.isEmpty())
        return;
    runDetached(run());
}

QCoro::Task<void> DeviceRemovalQueue::run()
{
    const CancellationToken alive = m_lifetime.token();
    const std::shared_ptr<Clock> clock = m_clock;
    m_state = State::trying;
    // An owner that retries while it is being built has not handed over the relay yet: the
    // first pass waits for the event loop.
    co_await NextLoopTurn{};
    if (alive.isCancelled())
        co_return;
    for (;;) {
        m_again = false;
        qCDebug(lcDeviceRemovalQueue) << "Pass over" << m_removals.size() << "removals";
        co_await attemptAll(alive);
        if (alive.isCancelled())
            co_return;
        if (m_again)
            continue;
        if (m_removals.isEmpty())
            break;
        m_wait = CancellationSource::linkedTo({alive});
        const CancellationToken woken = m_wait.token();
        qCDebug(lcDeviceRemovalQueue) << "Waiting to try again";
        m_state = State::waiting;
        try {
            co_await clock->sleep(retryInterval, woken);
        } catch (const CancelledError &) {
            if (alive.isCancelled())
                co_return;
        }
        m_state = State::trying;
    }
    m_state = State::idle;
}

QCoro::Task<void> DeviceRemovalQueue::attemptAll(CancellationToken alive)
{
    const std::shared_ptr<Clock> clock = m_clock;
    const CredentialStore store = m_credentials;
    QList<DeviceRemoval> givenUp;
    bool unsaved = false;
    Clock::Duration savedAt = clock->now();
    // By position: removals queued meanwhile are appended, and finished ones stay in their place
    // (done) until the file is written, so that no step of the pass costs the queue's length.
    const qsizetype count = m_removals.size();
    qsizetype at = 0;
    for (qsizetype tried = 0; tried < count; ++tried, ++at) {
        const DeviceRemoval removal = m_removals.at(at);
        DeviceRemoval left = co_await attemptOne(removal, alive);
        if (alive.isCancelled())
            co_return;
        if (!left.isDone()
            && left.queuedAt.msecsTo(now())
                >= std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAfter).count()) {
            qCWarning(lcDeviceRemovalQueue)
                << "Giving up removing device" << uuidText(left.deviceID) << "from" << loggedAddress(left.serverURL);
            givenUp.append(left);
            left.removeDevice = false;
            left.grantIDs.clear();
        }
        if (left == removal && !left.isDone())
            continue;
        m_removals[at] = left;
        unsaved = true;
        if (left.isDone()) {
            // An item the keyring keeps now is only a spare copy of the credentials.
            co_await attempt(store.remove(removal.id));
            if (alive.isCancelled())
                co_return;
        }
        if (clock->now() - savedAt >= writeInterval) {
            at -= dropDone(at + 1);
            save();
            unsaved = false;
            savedAt = clock->now();
        }
    }
    if (dropDone(at) > 0 || unsaved)
        save();
    if (!givenUp.isEmpty() && m_gaveUp)
        m_gaveUp(givenUp);
}

QCoro::Task<DeviceRemoval> DeviceRemovalQueue::attemptOne(DeviceRemoval removal, CancellationToken alive)
{
    // The grants first, in order, up to the first the relay does not confirm; one that is not a
    // grant id names nothing to revoke.
    ManagedRelayService *relay = m_relay ? m_relay() : nullptr;
    while (!removal.grantIDs.isEmpty()) {
        const auto grantID = parseUuidText(removal.grantIDs.first());
        if (grantID) {
            if (!relay) {
                qCDebug(lcDeviceRemovalQueue)
                    << "No relay to revoke the grants of" << loggedAddress(removal.serverURL) << "with yet";
                break;
            }
            qCDebug(lcDeviceRemovalQueue) << "Revoking a grant of" << loggedAddress(removal.serverURL);
            const Attempt<void> revoked = co_await attempt(relay->revoke(*grantID, alive));
            qCDebug(lcDeviceRemovalQueue) << "Revocation" << (revoked.failure ? "failed" : "done");
            if (alive.isCancelled())
                co_return removal;
            if (revoked.failure)
                break;
        }
        removal.grantIDs.removeFirst();
    }
    if (!removal.removeDevice)
        co_return removal;
    const CredentialStore store = m_credentials;
    qCDebug(lcDeviceRemovalQueue) << "Reading the credentials for" << loggedAddress(removal.serverURL);
    const StoredCredentials stored = co_await store.load(removal.id);
    if (alive.isCancelled())
        co_return removal;
    if (stored.isUnreadable())
        co_return removal;
    if (stored.state == StoredCredentials::State::missing) {
        // Nothing can sign in for it any more.
        qCWarning(lcDeviceRemovalQueue) << "No credentials left to remove device" << uuidText(removal.deviceID)
                                        << "from" << loggedAddress(removal.serverURL);
        removal.removeDevice = false;
        co_return removal;
    }
    ServerConnection server;
    server.id = removal.id;
    server.serverURL = removal.serverURL;
    const auto client = DashboardServer::create(server, stored.credentials);
    qCDebug(lcDeviceRemovalQueue) << "Removing the device from" << loggedAddress(removal.serverURL);
    const Attempt<void> removed = co_await attempt(client->removeCompanionDevice(removal.deviceID, alive));
    qCDebug(lcDeviceRemovalQueue) << "Removal" << (removed.failure ? "failed" : "done");
    client->close();
    if (alive.isCancelled())
        co_return removal;
    if (!removed.failure || isRemovedAlready(removed.failure))
        removal.removeDevice = false;
    co_return removal;
}

QDateTime DeviceRemovalQueue::now() const
{
    return m_madeAt.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now() - m_madeOn).count());
}

qsizetype DeviceRemovalQueue::dropDone(qsizetype count)
{
    const auto end = m_removals.begin() + count;
    const auto kept
        = std::remove_if(m_removals.begin(), end, [](const DeviceRemoval &removal) { return removal.isDone(); });
    const qsizetype gone = end - kept;
    m_removals.erase(kept, end);
    return gone;
}

void DeviceRemovalQueue::save()
{
    // Encoded on the file's worker from a copy that shares the list; this thread changes only its
    // own copy.
    m_file.write([removals = m_removals] {
        JSONArray records;
        for (const DeviceRemoval &removal : removals) {
            if (!removal.isDone())
                records.append(removal.toJson());
        }
        return JSONValue(JSONObject{{u"removals"_s, records}}).toJson();
    });
}
