#pragma once

#include "design/BotAppearanceValue.h"

#include <QObject>
#include <QPointer>

class BotAppearanceStore;

// The appearance of one bot in a server's appearance store, kept current: it changes (and tells)
// only when that bot's icon does. Without a store it is the bot's initial appearance.
class BotAppearanceLookup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("bots/BotAppearanceStore.h")
    Q_PROPERTY(BotAppearanceStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY profileIDChanged)
    Q_PROPERTY(BotAppearanceValue appearance READ appearance NOTIFY appearanceChanged)

public:
    explicit BotAppearanceLookup(QObject *parent = nullptr);

    BotAppearanceStore *store() const { return m_store; }
    void setStore(BotAppearanceStore *store);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &profileID);
    const BotAppearanceValue &appearance() const { return m_appearance; }

Q_SIGNALS:
    void storeChanged();
    void profileIDChanged();
    void appearanceChanged();

private:
    void lookUp();

    QPointer<BotAppearanceStore> m_store;
    QString m_profileID;
    BotAppearanceValue m_appearance;
};
