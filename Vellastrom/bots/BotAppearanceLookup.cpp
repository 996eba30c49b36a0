/*
 * Mirrors one bot's entry in the store. A new store, a change of its state and a new profile id
 * all lead to lookUp(), which compares values before it emits.
 */
#include "bots/BotAppearanceLookup.h"

#include "bots/BotAppearanceStore.h"

BotAppearanceLookup::BotAppearanceLookup(QObject *parent)
    : QObject(parent)
    , m_appearance{BotAppearance::initial(QString())}
{ }

void BotAppearanceLookup::setStore(BotAppearanceStore *store)
{
    if (store == m_store)
        return;
    // The old store may live on, and its changes would otherwise still trigger lookups here.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &BotAppearanceStore::stateChanged, this, &BotAppearanceLookup::lookUp);
        // The QPointer is already null when destroyed() is emitted, so lookUp() falls back to the
        // initial appearance.
        connect(m_store, &QObject::destroyed, this, [this] {
            Q_EMIT storeChanged();
            lookUp();
        });
    }
    Q_EMIT storeChanged();
    lookUp();
}

void BotAppearanceLookup::setProfileID(const QString &profileID)
{
    if (profileID == m_profileID)
        return;
    m_profileID = profileID;
    Q_EMIT profileIDChanged();
    lookUp();
}

void BotAppearanceLookup::lookUp()
{
    BotAppearanceValue appearance{m_store ? m_store->appearance(m_profileID) : BotAppearance::initial(m_profileID)};
    if (appearance == m_appearance)
        return;
    m_appearance = std::move(appearance);
    Q_EMIT appearanceChanged();
}
