#pragma once

#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"
#include "companion/AvatarSyncState.h"
#include "companion/CompanionCapabilities.h"
#include "defaults/UserDefaults.h"
#include "support/Attempt.h"
#include "support/DataFile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class DashboardServer;

// The bot icons of one connection and how they stand with the companion's copies (its
// AvatarSyncState), kept in a data file (bot-appearances/<connection id>.json) that is written
// after each edit, conflict choice and synchronisation pass. Icons an earlier build kept in the
// user defaults ("botAppearance." and the connection id, its sync state under the same key and
// ".sync") are read when there is no data file yet, and removed once there is one. Without
// persistence (preview mode) it writes nothing and never synchronises.
//
// Views ask it which icon to show for a bot and redraw when its state changes; the icon editor
// saves through it; the companion model runs its synchronisation passes and sets its save hook.
class BotAppearanceStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A bot appearance store belongs to its server workspace.")
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QVariant syncError READ syncErrorValue NOTIFY syncErrorChanged)

public:
    // folder: where the data file goes (DataFile::standardFolder() + "/bot-appearances" in the
    // application). Reads what is stored; writes and sends nothing.
    BotAppearanceStore(QUuid connectionID, QString folder, std::shared_ptr<UserDefaults> defaults, bool persist,
        QObject *parent = nullptr);

    static QString standardFolder();

    const QUuid &connectionID() const { return m_connectionID; }
    bool persists() const { return m_persist; }
    const DataFile &file() const { return m_file; }
    // The user-defaults keys of earlier builds.
    QString storageKey() const;
    QString syncStorageKey() const;

    const AvatarSyncState &state() const { return m_state; }
    // The bot's stored icon, else the one its profile id gives every bot without one.
    BotAppearance appearance(const QString &profileID) const;
    bool isSyncing() const { return m_isSyncing; }
    const std::optional<QString> &syncError() const { return m_syncError; }

    // Shows the edited icon and queues it for upload, based on `basedOn` (else the known
    // revision, else 0); stores; runs the save hook. Also while a pass runs: a later pass uploads
    // it.
    void save(const BotAppearance &appearance, const QString &profileID, std::optional<qint64> basedOn);
    // Resolve the bot's conflict with the companion's copy or with the local icon; store. No pass
    // is started.
    Q_INVOKABLE void useServer(const QString &profileID);
    Q_INVOKABLE void keepLocal(const QString &profileID);

    // Run after each save, on the GUI thread; set by the companion model to refresh the
    // companion's capabilities, which leads to a pass.
    void setDidSave(std::function<void()> didSave) { m_didSave = std::move(didSave); }

    // One synchronisation pass with the companion's freshly read capabilities: reads the
    // companion's icons, reconciles them and uploads the queued changes that have no conflict,
    // one after another. Returns at once while another pass runs, without persistence, and when
    // neither the companion's icons (its server, account and avatar revision) nor the queue
    // changed since the last pass. Never fails: a failure ends the pass in `syncError`; a
    // cancellation ends it quietly.
    QCoro::Task<void> sync(
        std::shared_ptr<DashboardServer> server, CompanionCapabilities capabilities, CancellationToken token = {});

    // "<server id>:<account id>:<avatar revision>": what a pass compares to skip an unchanged
    // companion.
    static QString snapshotSignature(const CompanionCapabilities &capabilities);

Q_SIGNALS:
    // Any icon may have changed.
    void stateChanged();
    void isSyncingChanged();
    void syncErrorChanged();

protected:
    // The store's own operations replace the state through here; equal states tell nobody.
    void setState(AvatarSyncState state);

private:
    void readState();
    std::optional<AvatarSyncState> readDefaults() const;
    void persistState();
    void setIsSyncing(bool syncing);
    void setSyncError(std::optional<QString> error);
    QVariant syncErrorValue() const;
    void reconcileWith(const QMap<QString, RemoteAvatar> &remote);
    // Applies the companion's answer to an upload; returns the failure that ends the pass, a
    // cancellation of the caller's included, if any.
    std::exception_ptr takeAnswer(const Attempt<RemoteAvatar> &upload, const QString &profileID,
        const AvatarMutation &change, const CancellationToken &token);
    // The pass after its early returns; `token` also stops when the store goes.
    QCoro::Task<void> runPass(std::shared_ptr<DashboardServer> server, CompanionCapabilities capabilities,
        QString signature, CancellationToken token);

    QUuid m_connectionID;
    DataFile m_file;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
    AvatarSyncState m_state;
    // The data file's record as read: what is unchanged since is written back in its form.
    JSONValue m_held;
    bool m_isSyncing = false;
    std::optional<QString> m_syncError;
    std::function<void()> m_didSave;
    std::optional<QString> m_lastSnapshotSignature;
    LifetimeGuard m_lifetime;
};
