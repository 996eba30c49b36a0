/*
 * Works off a list of connection ids in the user defaults against the keyring. Each change reads
 * the list afresh and writes it back whole.
 */
#include "model/CredentialDeletions.h"

#include "support/Attempt.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

const QString pendingKey = u"credentials.pendingDeletions"_s;

QList<QUuid> pendingIn(const UserDefaults &defaults)
{
    QList<QUuid> ids;
    for (const QString &text : defaults.value(pendingKey).toStringList()) {
        // Texts that do not parse and repeated ids are skipped, so the next store() drops them
        // from the defaults too.
        if (const auto id = parseUuidText(text); id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

void store(UserDefaults &defaults, const QList<QUuid> &ids)
{
    if (ids.isEmpty()) {
        defaults.remove(pendingKey);
        return;
    }
    QStringList texts;
    for (const QUuid &id : ids)
        texts.append(uuidText(id));
    defaults.setValue(pendingKey, texts);
}

} // namespace

CredentialDeletions::CredentialDeletions(std::shared_ptr<UserDefaults> defaults)
    : m_defaults(std::move(defaults))
{ }

QList<QUuid> CredentialDeletions::pending() const
{
    return pendingIn(*m_defaults);
}

void CredentialDeletions::add(const QUuid &connectionID)
{
    QList<QUuid> ids = pending();
    if (ids.contains(connectionID))
        return;
    ids.append(connectionID);
    store(*m_defaults, ids);
}

QCoro::Task<void> CredentialDeletions::retry(CredentialStore store, QList<QUuid> saved) const
{
    // The defaults outlive this object's owner while the keyring answers.
    const std::shared_ptr<UserDefaults> defaults = m_defaults;
    for (const QUuid &id : pendingIn(*defaults)) {
        // A connection that is saved again skips the deletion but still leaves the list.
        if (!saved.contains(id)) {
            const Attempt<void> deletion = co_await attempt(store.remove(id));
            if (deletion.failure)
                continue;
        }
        // Read again after the await: writing back the list from before it would lose an id that
        // add() queued meanwhile.
        QList<QUuid> ids = pendingIn(*defaults);
        ids.removeAll(id);
        ::store(*defaults, ids);
    }
}
