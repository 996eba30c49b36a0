#include "bots/BotAppearanceStore.h"

#include "api/DashboardServer.h"
#include "errors/JsonError.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The older form: profile id → appearance. Unreadable as a whole when any entry is.
QMap<QString, BotAppearance> appearancesFrom(const QByteArray &data)
{
    const JSONValue json = JSONValue::parse(data);
    if (!json.isObject())
        throw JsonError(u"The saved bot icons are not an object."_s);
    QMap<QString, BotAppearance> appearances;
    for (const JSONObject::Member &member : json.object())
        appearances.insert(member.key, BotAppearance::fromJson(member.value));
    return appearances;
}

} // namespace

BotAppearanceStore::BotAppearanceStore(
    QUuid connectionID, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent)
    : QObject(parent)
    , m_connectionID(connectionID)
    , m_defaults(std::move(defaults))
    , m_persist(persist)
{
    readState();
}

QString BotAppearanceStore::storageKey() const
{
    return u"botAppearance."_s + uuidText(m_connectionID);
}

QString BotAppearanceStore::syncStorageKey() const
{
    return storageKey() + u".sync"_s;
}

BotAppearance BotAppearanceStore::appearance(const QString &profileID) const
{
    const auto stored = m_state.values().constFind(profileID);
    return stored != m_state.values().cend() ? *stored : BotAppearance::initial(profileID);
}

void BotAppearanceStore::setState(AvatarSyncState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// The sync state when it reads; else the older form, as icons saved before synchronisation. Read
// also without persistence; nothing is written here.
void BotAppearanceStore::readState()
{
    const QVariant sync = m_defaults->value(syncStorageKey());
    if (sync.isValid()) {
        try {
            m_state = AvatarSyncState::fromJson(JSONValue::parse(sync.toByteArray()));
            return;
        } catch (const JsonError &) {
            // Rebuilt from the older form below.
        }
    }
    QMap<QString, BotAppearance> legacy;
    const QVariant stored = m_defaults->value(storageKey());
    if (stored.isValid()) {
        try {
            legacy = appearancesFrom(stored.toByteArray());
        } catch (const JsonError &) {
            // Nothing readable is kept.
        }
    }
    m_state = AvatarSyncState(legacy);
}

QCoro::Task<void> BotAppearanceStore::sync(std::shared_ptr<DashboardServer> server, CompanionCapabilities capabilities)
{
    if (m_isSyncing)
        co_return;
    const QPointer<BotAppearanceStore> self(this);
    setSyncing(true);
    const Attempt<QMap<QString, RemoteAvatar>> remote = co_await attempt(server->companionAvatars());
    if (!self)
        co_return;
    if (remote.failure) {
        setSyncError(failureMessage(remote.failure));
    } else {
        AvatarSyncState synced = m_state;
        synced.bind(capabilities.serverID, capabilities.accountID);
        synced.reconcile(*remote.value);
        setState(synced);
        setSyncError(std::nullopt);
    }
    setSyncing(false);
}

void BotAppearanceStore::useServer(const QString &profileID)
{
    AvatarSyncState resolved = m_state;
    resolved.useServer(profileID);
    setState(resolved);
}

void BotAppearanceStore::keepLocal(const QString &profileID)
{
    AvatarSyncState resolved = m_state;
    resolved.keepLocal(profileID);
    setState(resolved);
}

void BotAppearanceStore::setSyncing(bool syncing)
{
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

void BotAppearanceStore::setSyncError(std::optional<QString> error)
{
    if (error == m_syncError)
        return;
    m_syncError = std::move(error);
    Q_EMIT syncErrorChanged();
}

QVariant BotAppearanceStore::syncErrorValue() const
{
    return optionalTextVariant(m_syncError);
}
