/*
 * Merges local bot icons with the companion's copies. save queues a change together with the
 * revision it is based on, reconcile compares all queued changes with the companion's collection,
 * and acknowledge applies the answer to one upload. A change whose base has moved on becomes a
 * conflict, which useServer or keepLocal ends. Accepted companion copies go through
 * takeServerCopy, which updates values, revisions, pending changes and conflicts together so that
 * they keep agreeing.
 */
#include "AvatarSyncState.h"

#include "RecordFields.h"

#include "text/UuidText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, qint64> requiredRevisions(const StoredRecord &record)
{
    const JSONValue &object = record.required(u"revisions");
    const StoredRecord revisions(object, u"revisions");
    QMap<QString, qint64> map;
    // The object supplies the keys and the record checks each value, so a single value that is not
    // an integer fails the whole read.
    for (const auto &member : object.object())
        map.insert(member.key, requiredInteger(revisions, member.key));
    return map;
}

} // namespace

AvatarSyncState::AvatarSyncState(QMap<QString, BotAppearance> legacy)
    : m_values(std::move(legacy))
{
    // Read from m_values because the parameter has been moved from. The list has a name because
    // both iterators below must come from the same one.
    const auto keys = m_values.keys();
    m_legacy = QSet<QString>(keys.cbegin(), keys.cend());
}

void AvatarSyncState::bind(QUuid serverID, const QString &accountID)
{
    const QString scope = uuidText(serverID) + u':' + accountID;
    // A state without a scope, such as one made from legacy icons, keeps its content and just
    // takes on the scope.
    if (m_scope && *m_scope != scope) {
        // Icons and changes of another server or account must not reach this one.
        m_values.clear();
        m_legacy.clear();
        m_revisions.clear();
        m_pending.clear();
        m_conflicts.clear();
    }
    m_scope = scope;
}

void AvatarSyncState::save(const BotAppearance &appearance, const QString &profileID, std::optional<qint64> basedOn)
{
    m_values.insert(profileID, appearance);
    m_legacy.remove(profileID);
    // Replaces a change already queued for the bot. With known revision 4 and basedOn 3 the change
    // is queued on 3, so reconcile can see that the companion has moved on since.
    queue(profileID, basedOn.value_or(m_revisions.value(profileID, 0)), appearance);
}

void AvatarSyncState::reconcile(const QMap<QString, RemoteAvatar> &remote)
{
    // Sorting brings equal keys together, which std::unique needs to drop those found on both
    // sides. The list is separate from the maps, so the loop can change them.
    QStringList keys = m_values.keys() + remote.keys();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const QString &key : std::as_const(keys)) {
        const auto copy = remote.constFind(key);
        const bool onServer = copy != remote.cend();
        // remove is true just for a legacy icon and takes its mark away, so this first match
        // happens once. An icon the companion lacks is queued on base 0.
        if (m_legacy.remove(key)) {
            if (onServer)
                takeServerCopy(key, *copy);
            else if (m_values.contains(key))
                queue(key, 0, m_values.value(key));
            continue;
        }
        const auto change = m_pending.constFind(key);
        if (change == m_pending.cend()) {
            if (onServer)
                takeServerCopy(key, *copy);
            continue;
        }
        // Take a change based on 3. An equal icon on the companion settles it at any revision; a
        // different one at 3 leaves it waiting for upload, and a different one at 4 is a conflict.
        // Without a copy, a change on base 0 simply waits, while base 3 gives a conflict at
        // revision 0, from which keepLocal queues the icon as new.
        if (onServer) {
            if (copy->appearance == change->appearance())
                takeServerCopy(key, *copy);
            else if (copy->revision != change->expectedRevision())
                m_conflicts.insert(key, *copy);
        } else if (change->expectedRevision() != 0) {
            // The copy the change was based on is gone from the companion.
            m_conflicts.insert(key, RemoteAvatar{0, BotAppearance::initial(key)});
        }
    }
}

void AvatarSyncState::acknowledge(const RemoteAvatar &answer, const QString &profileID, const AvatarMutation &sent)
{
    m_revisions.insert(profileID, answer.revision);
    const auto change = m_pending.constFind(profileID);
    if (change == m_pending.cend())
        return;
    // If the sent change is still queued, it is done. A newer one on the same base, say 3, moves
    // to the answer's revision, say 4; left on 3, it would look like a conflict with the user's
    // own upload.
    if (change->id() == sent.id())
        takeServerCopy(profileID, answer);
    else if (change->expectedRevision() == sent.expectedRevision())
        queue(profileID, answer.revision, BotAppearance(change->appearance()));
}

void AvatarSyncState::recordConflict(const QString &profileID, const RemoteAvatar &copy)
{
    // A conflict needs a pending change, so one for any other bot is ignored.
    if (m_pending.contains(profileID))
        m_conflicts.insert(profileID, copy);
}

void AvatarSyncState::useServer(const QString &profileID)
{
    const auto conflict = m_conflicts.constFind(profileID);
    // Passes its own copy, since takeServerCopy removes the map entry that the iterator points to.
    if (conflict != m_conflicts.cend())
        takeServerCopy(profileID, RemoteAvatar(*conflict));
}

void AvatarSyncState::keepLocal(const QString &profileID)
{
    const auto conflict = m_conflicts.constFind(profileID);
    if (conflict == m_conflicts.cend())
        return;
    // Read before the erase, which makes the iterator invalid.
    const qint64 revision = conflict->revision;
    m_conflicts.erase(conflict);
    const auto value = m_values.constFind(profileID);
    if (value == m_values.cend())
        return;
    m_revisions.insert(profileID, revision);
    // Queued on the conflicting copy's revision: a change based on 3 that met revision 5 goes out
    // again based on 5.
    queue(profileID, revision, *value);
}

void AvatarSyncState::takeServerCopy(const QString &profileID, const RemoteAvatar &copy)
{
    m_values.insert(profileID, copy.appearance);
    m_revisions.insert(profileID, copy.revision);
    m_pending.remove(profileID);
    m_conflicts.remove(profileID);
}

// The new id for each change is what lets acknowledge tell a later change from the one that was
// sent.
void AvatarSyncState::queue(const QString &profileID, qint64 revision, const BotAppearance &appearance)
{
    m_pending.insert(profileID, AvatarMutation(QUuid::createUuid(), revision, appearance));
}

AvatarSyncState AvatarSyncState::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"avatar sync state");
    AvatarSyncState state;
    state.m_values = requiredRecordMap<BotAppearance>(record, u"values");
    state.m_revisions = requiredRevisions(record);
    state.m_pending = requiredRecordMap<AvatarMutation>(record, u"pending");
    state.m_conflicts = requiredRecordMap<RemoteAvatar>(record, u"conflicts");
    const QStringList legacy = requiredStrings(record, u"legacy");
    state.m_legacy = QSet<QString>(legacy.cbegin(), legacy.cend());
    state.m_scope = optionalText(record, u"scope");
    return state;
}

JSONValue AvatarSyncState::toJson(const JSONValue &held) const
{
    // The order of a QSet may differ between runs; that is harmless because fromJson reads the
    // array back into a set.
    JSONArray legacy;
    for (const QString &profileID : m_legacy)
        legacy.append(profileID);
    // Sorted once, as recordMapJson does.
    QList<JSONObject::Member> revisionMembers;
    revisionMembers.reserve(m_revisions.size());
    for (auto it = m_revisions.cbegin(); it != m_revisions.cend(); ++it)
        revisionMembers.append({it.key(), it.value()});
    const JSONObject revisions = JSONObject::fromMembers(std::move(revisionMembers));
    JSONObject object{{u"values"_s, recordMapJson(m_values, held[u"values"])}, {u"revisions"_s, revisions},
        {u"pending"_s, recordMapJson(m_pending, held[u"pending"])},
        {u"conflicts"_s, recordMapJson(m_conflicts, held[u"conflicts"])}, {u"legacy"_s, legacy}};
    if (m_scope)
        object.insert(u"scope"_s, *m_scope);
    return object;
}
