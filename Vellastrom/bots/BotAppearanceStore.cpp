#include "BotAppearanceStore.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

BotAppearanceStore::BotAppearanceStore(
    QUuid connectionID, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent)
    : QObject(parent)
    , m_connectionID(connectionID)
    , m_defaults(std::move(defaults))
    , m_persist(persist)
{ }

QString BotAppearanceStore::storageKey() const
{
    return u"botAppearance."_s + uuidText(m_connectionID);
}

QString BotAppearanceStore::syncStorageKey() const
{
    return storageKey() + u".sync"_s;
}
