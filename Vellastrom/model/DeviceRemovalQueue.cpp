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

#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcDeviceRemovalQueue, "vellastrom.device-removals")

// The queued removals; a file that is missing or does not read is an empty queue, and a record
// that does not read is left out.
QList<DeviceRemoval> readRemovals(const DataFile &file)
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
    for (const JSONValue &record : std::as_const(records)) {
        try {
            removals.append(DeviceRemoval::fromJson(record));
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
    std::function<ManagedRelayService *()> relay)
    : m_file(std::move(file))
    , m_credentials(std::move(credentials))
    , m_clock(std::move(clock))
    , m_relay(std::move(relay))
    , m_removals(readRemovals(m_file))
{ }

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
    for (const DeviceRemoval &removal : QList<DeviceRemoval>(m_removals)) {
        const DeviceRemoval left = co_await attemptOne(removal, alive);
        if (alive.isCancelled())
            co_return;
        if (!left.isDone()) {
            replace(removal.id, left);
            continue;
        }
        replace(removal.id, std::nullopt);
        const CredentialStore store = m_credentials;
        // An item the keyring keeps now is only a spare copy of the credentials.
        co_await attempt(store.remove(removal.id));
        if (alive.isCancelled())
            co_return;
    }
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

void DeviceRemovalQueue::replace(const QUuid &id, const std::optional<DeviceRemoval> &removal)
{
    const auto found = std::find_if(
        m_removals.begin(), m_removals.end(), [&](const DeviceRemoval &entry) { return entry.id == id; });
    if (found == m_removals.end())
        return;
    if (removal && *removal == *found)
        return;
    if (removal)
        *found = *removal;
    else
        m_removals.erase(found);
    save();
}

void DeviceRemovalQueue::save()
{
    JSONArray records;
    for (const DeviceRemoval &removal : std::as_const(m_removals))
        records.append(removal.toJson());
    // Encoded here: the worker gets bytes, nothing it shares with this thread.
    const QByteArray contents = JSONValue(JSONObject{{u"removals"_s, records}}).toJson();
    m_file.write([contents] { return contents; });
}
