#pragma once

#include "errors/Error.h"

// The keyring refused to store or remove a connection's credentials. The message gives the
// keyring's own words; the status is the keyring layer's code, for logs.
class CredentialStoreError : public Error
{
public:
    static CredentialStoreError saving(int status, QString reason);
    static CredentialStoreError removing(int status, QString reason);

    int status() const noexcept { return m_status; }
    // What the keyring said, without a closing full stop; empty when it said nothing.
    const QString &reason() const noexcept { return m_reason; }

private:
    CredentialStoreError(const QString &action, int status, QString reason);

    int m_status;
    QString m_reason;
};
