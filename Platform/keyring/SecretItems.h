#pragma once

#include "async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

// What names a keyring item: text attributes (such as a service, an account and an access group).
using SecretAttributes = QMap<QString, QString>;

struct SecretItem
{
    SecretAttributes attributes;
    QByteArray secret;
};

// Keyring items found by their attributes, for records that a service and an account do not name
// alone or that must be listed. Failures throw KeychainError with the keyring layer's status
// (notAvailable when there is no keyring service, authFailed when it stays locked, userCanceled
// when the user dismisses its prompt). Cancelling the token stops the wait, not the keyring's work.
class SecretItems
{
public:
    virtual ~SecretItems() = default;

    // Every item whose attributes include all of these, with its secret, in the keyring's order;
    // unlocks locked ones (the keyring may prompt).
    virtual QCoro::Task<QList<SecretItem>> search(SecretAttributes attributes, CancellationToken token = {}) = 0;
    // Stores a new item in the default keyring. With `replace` it takes the place of an item
    // with the same attributes; without, it fails with duplicateItem when one exists.
    virtual QCoro::Task<void> create(
        QString label, SecretAttributes attributes, QByteArray secret, bool replace, CancellationToken token = {})
        = 0;
    // Deletes every item whose attributes include all of these. Fails with itemNotFound when there
    // is none.
    virtual QCoro::Task<void> remove(SecretAttributes attributes, CancellationToken token = {}) = 0;
};
