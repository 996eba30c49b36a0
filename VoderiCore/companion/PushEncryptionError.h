#pragma once

#include "errors/Error.h"

// A failure of the encrypted push protocol. message() is the fixed English text shown to the
// user; it never holds key material.
class PushEncryptionError : public Error
{
public:
    enum class Kind { keychain, invalidNotification, identityChanged };

    // A fixed case; use keychain() for the keychain case.
    explicit PushEncryptionError(Kind kind);
    // The push identity could not be read or written; the keyring layer's status.
    static PushEncryptionError keychain(qint32 status);

    Kind kind() const noexcept { return m_kind; }
    // The keychain case's status; 0 for the other cases.
    qint32 status() const noexcept { return m_status; }
    const QString &errorDescription() const noexcept { return message(); }

    friend bool operator==(const PushEncryptionError &a, const PushEncryptionError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status;
    }

private:
    PushEncryptionError(Kind kind, qint32 status);

    Kind m_kind;
    qint32 m_status = 0;
};
