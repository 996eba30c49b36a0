#pragma once

#include "defaults/UserDefaults.h"
#include "model/CredentialStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUuid>

#include <memory>

// Connections removed while the keyring could not delete their credentials, kept in the user
// defaults ("credentials.pendingDeletions": their ids as upper-case UUID texts) until a later
// attempt deletes them. Holds nothing itself.
class CredentialDeletions
{
public:
    explicit CredentialDeletions(std::shared_ptr<UserDefaults> defaults);

    QList<QUuid> pending() const;
    void add(const QUuid &connectionID);

    // Tries again to delete the credentials of every pending connection; a connection saved again
    // meanwhile keeps them. Never fails: what the keyring still refuses stays pending.
    QCoro::Task<void> retry(CredentialStore store, QList<QUuid> saved) const;

private:
    std::shared_ptr<UserDefaults> m_defaults;
};
