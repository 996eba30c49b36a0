#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "companion/DeviceRemoval.h"
#include "model/CredentialStore.h"
#include "support/DataFile.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class ManagedRelayService;
struct ServerCredentials;

// The removals of this computer from companions and the relay that a removed or re-pointed
// connection left behind, so that neither waits for a server: kept in a data file (encoded and
// written atomically on the file's worker), each with a copy of the credentials that sign in for
// it in the keyring (service credentialService, account the removal's id), and tried at once, at
// start and every retryInterval until the relay has revoked every grant and the companion has
// removed the device or answered that it is gone. A removal still not done giveUpAfter after it
// was queued is given up: its copy of the credentials is deleted and the owner is told.
class DeviceRemovalQueue
{
public:
    static const QString credentialService;
    static constexpr Clock::Duration retryInterval = std::chrono::minutes(5);
    static constexpr Clock::Duration giveUpAfter = std::chrono::days(30);
    // A pass writes the file when it ends, and while it runs at most this often.
    static constexpr Clock::Duration writeInterval = std::chrono::seconds(1);

    using WallClock = std::function<QDateTime()>;

    // `credentials` keeps the removals' credentials (a store of credentialService); `relay`
    // gives the relay client to revoke grants with, none keeping the grants for later. The time of
    // day is `wallClock`'s when the queue is made, and goes on with `clock` from then.
    DeviceRemovalQueue(
        DataFile file, CredentialStore credentials, std::shared_ptr<Clock> clock,
        std::function<ManagedRelayService *()> relay,
        const WallClock &wallClock = [] { return QDateTime::currentDateTimeUtc(); });

    // The queue file in the application's data folder.
    static QString standardFilePath();

    // What is left to do; while a pass runs, removals it has finished may still be listed (done).
    const QList<DeviceRemoval> &removals() const { return m_removals; }

    // Queues a removal with the credentials that sign in to its server (kept only when the device
    // is to be removed there), and tries it. Throws CredentialStoreError when the keyring cannot
    // keep the credentials; nothing is queued then.
    QCoro::Task<void> add(DeviceRemoval removal, ServerCredentials credentials);
    // Tries every queued removal from the event loop (or once more after the pass that runs), then
    // every retryInterval while some are left.
    void retry();
    enum class State {
        // Nothing left, or nothing tried yet.
        idle,
        // A pass runs.
        trying,
        // Removals are left; the next pass comes after retryInterval.
        waiting,
    };
    State state() const { return m_state; }

    // Told, at the end of a pass, of the removals it gave up, as they were left.
    void setGaveUp(std::function<void(const QList<DeviceRemoval> &)> gaveUp) { m_gaveUp = std::move(gaveUp); }

private:
    QCoro::Task<void> run();
    QCoro::Task<void> attemptAll(CancellationToken alive);
    // Tries one removal; returns what is left of it.
    QCoro::Task<DeviceRemoval> attemptOne(DeviceRemoval removal, CancellationToken alive);
    QDateTime now() const;
    // Drops the finished removals among the first `count`; returns how many went.
    qsizetype dropDone(qsizetype count);
    void save();

    DataFile m_file;
    CredentialStore m_credentials;
    std::shared_ptr<Clock> m_clock;
    std::function<ManagedRelayService *()> m_relay;
    std::function<void(const QList<DeviceRemoval> &)> m_gaveUp;
    QDateTime m_madeAt;
    Clock::Duration m_madeOn;
    QList<DeviceRemoval> m_removals;
    State m_state = State::idle;
    bool m_again = false;
    CancellationSource m_wait;
    LifetimeGuard m_lifetime;
};
