#pragma once

#include "companion/AvatarSyncState.h"
#include "defaults/UserDefaults.h"

#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <memory>

// The bot icons of one connection, kept in the user defaults under "botAppearance." and the
// connection id (its sync state under the same key and ".sync"). Without persistence (preview
// mode) it writes nothing. It reads what is stored when it is made; views ask it which icon to
// show for a bot and redraw when its state changes.
class BotAppearanceStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A bot appearance store belongs to its server workspace.")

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

Q_SIGNALS:
    // Any icon may have changed.
    void stateChanged();

protected:
    // The store's own operations replace the state through here; equal states tell nobody.
    void setState(AvatarSyncState state);

private:
    void readState();

    QUuid m_connectionID;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
    AvatarSyncState m_state;
};
