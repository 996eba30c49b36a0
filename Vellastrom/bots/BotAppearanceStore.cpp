/*
 * Keeps the bot icons of one connection on disk and in step with the companion. An edit changes a
 * copy of the sync state, which setState() swaps in and persistState() writes, so it holds without
 * a server. sync() runs one pass at a time: it binds the state to the server and account, fetches
 * the companion's icons, reconciles, uploads the queued changes one after another and writes the
 * result. After each wait the pass checks the token of m_lifetime before it touches a member.
 */
#include "bots/BotAppearanceStore.h"

#include "api/DashboardServer.h"
#include "errors/CancelledError.h"
#include "errors/JsonError.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

#include <QDir>

#include <algorithm>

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

// The companion's answer 409: another device changed the icon since the change's base revision.
bool isRevisionConflict(const std::exception_ptr &failure)
{
    // An exception_ptr shows its type only when rethrown. A failure of another type is no
    // conflict.
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.isServer(409);
    } catch (...) {
        return false;
    }
}

// A change in conflict waits for the user and does not count: if the only pending change is in
// conflict, this is false and sync() may skip its requests.
bool hasUploadableChange(const AvatarSyncState &state)
{
    const auto &pending = state.pending();
    return std::any_of(pending.keyBegin(), pending.keyEnd(),
        [&state](const QString &profileID) { return !state.conflicts().contains(profileID); });
}

} // namespace

BotAppearanceStore::BotAppearanceStore(
    QUuid connectionID, QString folder, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent)
    : QObject(parent)
    , m_connectionID(connectionID)
    , m_file(QDir(folder).filePath(uuidText(connectionID) + u".json"_s))
    , m_defaults(std::move(defaults))
    , m_persist(persist)
{
    // Sets m_state directly, so no signal goes out during construction. It needs m_file,
    // m_defaults and m_persist, which are set by now.
    readState();
}

QString BotAppearanceStore::standardFolder()
{
    return DataFile::standardFolder() + u"/bot-appearances"_s;
}

QString BotAppearanceStore::storageKey() const
{
    return u"botAppearance."_s + uuidText(m_connectionID);
}

QString BotAppearanceStore::syncStorageKey() const
{
    return storageKey() + u".sync"_s;
}

QString BotAppearanceStore::snapshotSignature(const CompanionCapabilities &capabilities)
{
    // The revision alone would not do: another account may have the same number, and its icons
    // must still be fetched.
    return uuidText(capabilities.serverID) + u':' + capabilities.accountID + u':'
        + QString::number(capabilities.avatarRevision);
}

BotAppearance BotAppearanceStore::appearance(const QString &profileID) const
{
    // Looks up without inserting, so asking about an unknown bot leaves the state as it is.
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

void BotAppearanceStore::setIsSyncing(bool syncing)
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

// The data file when it reads; else what an earlier build kept in the user defaults. Read also
// without persistence; the only write is removing those older entries once the file holds the
// state.
void BotAppearanceStore::readState()
{
    if (const auto stored = m_file.read()) {
        try {
            JSONValue held = JSONValue::parse(*stored);
            m_state = AvatarSyncState::fromJson(held);
            // Set only once the state was read from it as well; persistState() hands it to
            // toJson() at the next write.
            m_held = std::move(held);
            if (m_persist) {
                m_defaults->remove(storageKey());
                m_defaults->remove(syncStorageKey());
            }
            return;
        } catch (const JsonError &) {
            // An unreadable file: what the user defaults still hold is better than nothing.
        }
    }
    if (const auto older = readDefaults())
        m_state = *older;
}

// The sync state when it reads; else the older form, as icons saved before synchronisation.
std::optional<AvatarSyncState> BotAppearanceStore::readDefaults() const
{
    const QVariant sync = m_defaults->value(syncStorageKey());
    if (sync.isValid()) {
        try {
            return AvatarSyncState::fromJson(JSONValue::parse(sync.toByteArray()));
        } catch (const JsonError &) {
            // Rebuilt from the older form below.
        }
    }
    const QVariant stored = m_defaults->value(storageKey());
    if (!stored.isValid())
        return std::nullopt;
    try {
        return AvatarSyncState(appearancesFrom(stored.toByteArray()));
    } catch (const JsonError &) {
        return std::nullopt;
    }
}

void BotAppearanceStore::persistState()
{
    // The function owns copies of the state and the held JSON, so it does not depend on the
    // members when it runs.
    if (m_persist)
        m_file.write([state = m_state, held = m_held] { return state.toJson(held).toJson(); });
}

void BotAppearanceStore::save(const BotAppearance &appearance, const QString &profileID, std::optional<qint64> basedOn)
{
    AvatarSyncState state = m_state;
    state.save(appearance, profileID, basedOn);
    // Silent when the state stays equal, but the write and the call of m_didSave below happen all
    // the same.
    setState(std::move(state));
    persistState();
    if (m_didSave)
        m_didSave();
}

// Like keepLocal(), this writes the state but does not call m_didSave as save() does.
void BotAppearanceStore::useServer(const QString &profileID)
{
    AvatarSyncState state = m_state;
    state.useServer(profileID);
    setState(std::move(state));
    persistState();
}

void BotAppearanceStore::keepLocal(const QString &profileID)
{
    AvatarSyncState state = m_state;
    state.keepLocal(profileID);
    setState(std::move(state));
    persistState();
}

// Working on a copy makes stateChanged go out at most once, after the whole reconciliation.
// Nothing is written here; runPass() does that at its end.
void BotAppearanceStore::reconcileWith(const QMap<QString, RemoteAvatar> &remote)
{
    AvatarSyncState reconciled = m_state;
    reconciled.reconcile(remote);
    setState(std::move(reconciled));
}

// Returns the failure that is to end the pass, or null once the answer is in the state. If the
// caller cancelled, even a successful answer is left out and the state stays as it was.
std::exception_ptr BotAppearanceStore::takeAnswer(const Attempt<RemoteAvatar> &upload, const QString &profileID,
    const AvatarMutation &change, const CancellationToken &token)
{
    if (upload.failure)
        return upload.failure;
    if (token.isCancelled())
        return std::make_exception_ptr(CancelledError());
    // Starts from the state as it is now, not as it was before the upload, so edits made during
    // the wait are kept.
    AvatarSyncState acknowledged = m_state;
    acknowledged.acknowledge(*upload.value, profileID, change);
    setState(std::move(acknowledged));
    return nullptr;
}

QCoro::Task<void> BotAppearanceStore::sync(
    std::shared_ptr<DashboardServer> server, CompanionCapabilities capabilities, CancellationToken token)
{
    // A call during a running pass returns at once and does not wait for that pass.
    if (!m_persist || m_isSyncing)
        co_return;
    // Compared with the signature of the last pass whose fetch succeeded. With the same signature
    // and nothing to upload, sync() ends here; one icon saved since then is enough to run a pass.
    QString signature = snapshotSignature(capabilities);
    // Nothing moved on either side: no request at all.
    if (m_lastSnapshotSignature == signature && !hasUploadableChange(m_state))
        co_return;
    co_await runPass(std::move(server), std::move(capabilities), std::move(signature), std::move(token));
}

QCoro::Task<void> BotAppearanceStore::runPass(std::shared_ptr<DashboardServer> server,
    CompanionCapabilities capabilities, QString signature, CancellationToken token)
{
    // Taken before the first wait, because this local copy can still be asked when the store and
    // its m_lifetime are gone.
    const CancellationToken alive = m_lifetime.token();
    // Either token stops the requests, but the pass tells them apart afterwards: the lifetime's
    // ends it on the spot, while the caller's still goes through the closing steps.
    const CancellationSource stopping = CancellationSource::linkedTo({token, alive});
    const CancellationToken stop = stopping.token();
    setIsSyncing(true);
    setSyncError(std::nullopt);
    {
        // Bound before the fetch, so that the answer is reconciled with a state that already
        // belongs to this server and account.
        AvatarSyncState state = m_state;
        state.bind(capabilities.serverID, capabilities.accountID);
        setState(std::move(state));
    }

    std::exception_ptr failure;
    Attempt<QMap<QString, RemoteAvatar>> fetched = co_await attempt(server->companionAvatars(stop));
    // Leaves without resetting isSyncing or writing the file, since both would use members of a
    // store that may no longer exist.
    if (alive.isCancelled())
        co_return;
    // A fetch that succeeded although the caller cancelled counts as cancelled, so its icons are
    // not applied.
    if (fetched.failure)
        failure = fetched.failure;
    else if (token.isCancelled())
        failure = std::make_exception_ptr(CancelledError());

    if (!failure) {
        reconcileWith(*fetched.value);
        // Noted before the uploads. If one of them fails, its change is still pending, so
        // hasUploadableChange() lets the next sync() through despite the equal signature.
        m_lastSnapshotSignature = signature;

        // A copy, because each acknowledgement, and any edit made during a wait, replaces m_state
        // and would invalidate the iterators. Changes queued from here on are left to a later
        // pass.
        const QMap<QString, AvatarMutation> queued = m_state.pending();
        for (auto entry = queued.cbegin(); entry != queued.cend() && !failure; ++entry) {
            const QString profileID = entry.key();
            const AvatarMutation change = entry.value();
            // Asked of the current state, not the copy, since the conflicts may have changed
            // during an earlier upload.
            if (m_state.conflicts().contains(profileID))
                continue;
            Attempt<RemoteAvatar> upload = co_await attempt(server->saveCompanionAvatar(profileID, change, stop));
            if (alive.isCancelled())
                co_return;
            // Successes and all failures but a 409 are settled here. A failure ends the loop
            // through its condition, and the remaining changes stay queued.
            if (!upload.failure || !isRevisionConflict(upload.failure)) {
                failure = takeAnswer(upload, profileID, change, token);
                continue;
            }
            // Another device changed the icon: its copy now decides (a conflict, or its copy
            // when it is this change). The other changes wait for the next pass.
            Attempt<QMap<QString, RemoteAvatar>> reread = co_await attempt(server->companionAvatars(stop));
            if (alive.isCancelled())
                co_return;
            if (reread.failure) {
                failure = reread.failure;
                break;
            }
            reconcileWith(*reread.value);
            // Compared by id, because the bot's pending entry may by now be gone, which yields a
            // default one, or be a different change.
            const bool stillQueued
                = m_state.pending().value(profileID).id() == change.id() && !m_state.conflicts().contains(profileID);
            if (!stillQueued)
                break;
            // The companion's copy is still the one the change is based on, yet it refused the
            // change: once more, then the change waits as a conflict for the user to resolve, as
            // any conflict does, instead of being retried on every pass.
            Attempt<RemoteAvatar> retry = co_await attempt(server->saveCompanionAvatar(profileID, change, stop));
            if (alive.isCancelled())
                co_return;
            if (retry.failure && isRevisionConflict(retry.failure)) {
                AvatarSyncState refused = m_state;
                // A bot missing from the icons just read is recorded with its initial appearance
                // as the companion's copy.
                refused.recordConflict(
                    profileID, reread.value->value(profileID, RemoteAvatar{0, BotAppearance::initial(profileID)}));
                setState(std::move(refused));
                break;
            }
            failure = takeAnswer(retry, profileID, change, token);
            break;
        }
    }

    // A cancelled pass shows no message; the error cleared at the start stays cleared.
    if (failure && !isCancellation(failure))
        setSyncError(failureMessage(failure));
    setIsSyncing(false);
    // Reached after a failure or the caller's cancellation too, so whatever was bound, reconciled
    // and acknowledged until then is kept.
    persistState();
}
