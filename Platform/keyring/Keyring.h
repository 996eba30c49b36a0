#pragma once

#include "async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// The user's keyring: secret items, each named by a service and an account. Every call is
// asynchronous (the keyring is another process); failures throw KeychainError with one of its
// status codes. Cancelling the token stops the wait, not the keyring's own work.
class Keyring
{
public:
    virtual ~Keyring() = default;

    // The item's secret. Throws KeychainError itemNotFound when there is no such item, another
    // status when the keyring cannot be read (locked, no keyring service, access denied).
    virtual QCoro::Task<QByteArray> read(QString service, QString account, CancellationToken token = {}) = 0;
    // Creates the item, or replaces the secret of the one that exists.
    virtual QCoro::Task<void> write(QString service, QString account, QByteArray secret, CancellationToken token = {})
        = 0;
    // Removes the item; an item that does not exist is removed already.
    virtual QCoro::Task<void> remove(QString service, QString account, CancellationToken token = {}) = 0;
};
