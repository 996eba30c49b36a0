#pragma once

#include "errors/Error.h"

// The keyring refused to store or remove a connection's credentials; the status is the keyring
// layer's code.
class CredentialStoreError : public Error
{
public:
    static CredentialStoreError saving(int status);
    static CredentialStoreError removing(int status);

    int status() const noexcept { return m_status; }

private:
    CredentialStoreError(QString message, int status);

    int m_status;
};
