#pragma once

#include "Keyring.h"
#include "SecretItems.h"

#include <memory>

// A service's secrets by account, kept as QtKeychain kept them in the Secret Service (earlier
// versions stored credentials through it): attributes "server" (the service), "user" (the
// account), "type" "base64" and "xdg:schema" "org.qt.keychain", the secret in base64, the service
// as the label. So what they stored is found, and replaced in place by a write.
class SecretServiceKeyring : public Keyring
{
public:
    explicit SecretServiceKeyring(std::shared_ptr<SecretItems> items);

    QCoro::Task<QByteArray> read(QString service, QString account, CancellationToken token = {}) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret, CancellationToken token = {}) override;
    QCoro::Task<void> remove(QString service, QString account, CancellationToken token = {}) override;

private:
    std::shared_ptr<SecretItems> m_items;
};
