#pragma once

#include "model/StoredCredentials.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <memory>

class Keyring;

// The sign-in credentials of every saved connection, one keyring item each: service
// "co.brisvel.Corvanel.api-keys", account the connection id in upper-case UUID text, the secret
// the credentials' JSON. Holds nothing itself; copies share the keyring. A running operation does
// not need the store object to live on. A store of another service keeps other credentials the
// same way (the copies that queued device removals sign in with).
class CredentialStore
{
public:
    static const QString service;

    explicit CredentialStore(std::shared_ptr<Keyring> keyring, QString itemService = service);

    static QString account(const QUuid &connectionID);
    // A store of the same keyring for another service.
    CredentialStore forService(QString itemService) const { return CredentialStore(m_keyring, std::move(itemService)); }

    // Never fails: no item, unreadable contents and an unreadable keyring all give the empty
    // credentials, told apart by the state.
    QCoro::Task<StoredCredentials> load(QUuid connectionID) const;
    // Creates the item or replaces its secret. Throws CredentialStoreError.
    QCoro::Task<void> save(ServerCredentials credentials, QUuid connectionID) const;
    // A connection without an item removes without error. Throws CredentialStoreError.
    QCoro::Task<void> remove(QUuid connectionID) const;

private:
    std::shared_ptr<Keyring> m_keyring;
    QString m_service;
};
