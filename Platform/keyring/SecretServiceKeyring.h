#pragma once

#include "Keyring.h"

// The freedesktop Secret Service (gnome-keyring, KWallet) through QtKeychain, never its
// plain-text fallback.
class SecretServiceKeyring : public Keyring
{
public:
    QCoro::Task<QByteArray> read(QString service, QString account, CancellationToken token = {}) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret, CancellationToken token = {}) override;
    QCoro::Task<void> remove(QString service, QString account, CancellationToken token = {}) override;
};
