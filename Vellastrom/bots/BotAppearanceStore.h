#pragma once

#include "companion/AvatarSyncState.h"
#include "companion/CompanionCapabilities.h"
#include "defaults/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class DashboardServer;

// The bot icons of one connection, kept in the user defaults under "botAppearance." and the
// connection id (its sync state under the same key and ".sync"). Without persistence (preview
// mode) it writes nothing. It reads what is stored when it is made; views ask it which icon to
// show for a bot and redraw when its state changes.
class BotAppearanceStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A bot appearance store belongs to its server workspace.")
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QVariant syncError READ syncErrorValue NOTIFY syncErrorChanged)

public:
    BotAppearanceStore(
        QUuid connectionID, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent = nullptr);

    const QUuid &connectionID() const { return m_connectionID; }
    bool persists() const { return m_persist; }
    QString storageKey() const;
    QString syncStorageKey() const;

    const AvatarSyncState &state() const { return m_state; }
    // The bot's stored icon, else the one its profile id gives every bot without one.
    BotAppearance appearance(const QString &profileID) const;

    // Brings the icons in line with the companion's (of these freshly read capabilities). Never
    // fails toward its caller: a failure stays in syncError.
    QCoro::Task<void> sync(std::shared_ptr<DashboardServer> server, CompanionCapabilities capabilities);
    bool isSyncing() const { return m_isSyncing; }
    // The last synchronisation's failure.
    const std::optional<QString> &syncError() const { return m_syncError; }
    // Called after an edited appearance was saved (the companion model refreshes then).
    void setDidSave(std::function<void()> hook) { m_didSave = std::move(hook); }
    // Resolve the bot's icon conflict with the companion's copy, or with this device's icon
    // (queued to replace the companion's). Nothing happens without a conflict.
    Q_INVOKABLE void useServer(const QString &profileID);
    Q_INVOKABLE void keepLocal(const QString &profileID);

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
    void setSyncing(bool syncing);
    void setSyncError(std::optional<QString> error);
    QVariant syncErrorValue() const;

    QUuid m_connectionID;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
    AvatarSyncState m_state;
    bool m_isSyncing = false;
    std::optional<QString> m_syncError;
    std::function<void()> m_didSave;
};
