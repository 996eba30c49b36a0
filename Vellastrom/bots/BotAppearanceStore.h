#pragma once

#include "defaults/UserDefaults.h"

#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <memory>

// The bot icons of one connection, kept in the user defaults under "botAppearance." and the
// connection id (its sync state under the same key and ".sync"). Without persistence (preview
// mode) it writes nothing. It holds no icons yet.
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

private:
    QUuid m_connectionID;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_persist;
};
