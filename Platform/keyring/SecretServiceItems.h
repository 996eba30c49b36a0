#pragma once

#include "SecretItems.h"

// The freedesktop Secret Service (gnome-keyring, KWallet, KeePassXC) through libsecret, the
// desktop's own client of it: libsecret unlocks and prompts as the service asks and keeps secrets
// on the bus inside an encrypted session. Items are stored with exactly the attributes given (no
// schema of libsecret's own), so items that earlier versions stored are found as they are. Calls
// run on this thread's GLib main context, which Qt's event dispatcher runs; on a thread whose
// dispatcher is not GLib's every call fails with notAvailable instead of never ending.
class SecretServiceItems : public SecretItems
{
public:
    QCoro::Task<QList<SecretItem>> search(SecretAttributes attributes, CancellationToken token = {}) override;
    QCoro::Task<void> create(QString label, SecretAttributes attributes, QByteArray secret, bool replace,
        CancellationToken token = {}) override;
    QCoro::Task<void> remove(SecretAttributes attributes, CancellationToken token = {}) override;
};
