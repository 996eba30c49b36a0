#pragma once

#include "SecretItems.h"

#include <QDBusConnection>

// The freedesktop Secret Service (gnome-keyring, KWallet, KeePassXC) over D-Bus: searches by
// attributes, stores in the default collection, unlocks and prompts as the service asks. Secrets
// cross the bus only inside an encrypted session (SecretSession); a service that offers none is
// refused, never spoken to in plain text.
class SecretServiceItems : public SecretItems
{
public:
    // The service's bus name; another name lets a test reach a keyring that is not there.
    static constexpr char serviceName[] = "org.freedesktop.secrets";

    explicit SecretServiceItems(
        QDBusConnection connection = QDBusConnection::sessionBus(), QString service = QString::fromLatin1(serviceName));

    QCoro::Task<QList<SecretItem>> search(SecretAttributes attributes, CancellationToken token = {}) override;
    QCoro::Task<void> create(QString label, SecretAttributes attributes, QByteArray secret, bool replace,
        CancellationToken token = {}) override;
    QCoro::Task<void> remove(SecretAttributes attributes, CancellationToken token = {}) override;

private:
    QDBusConnection m_connection;
    QString m_service;
};
