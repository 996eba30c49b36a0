#pragma once

#include "crypto/ModpDiffieHellman.h"
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// The key of one encrypted Secret Service session ("dh-ietf1024-sha256-aes128-cbc-pkcs7"): a
// Diffie-Hellman agreement in the 1024-bit Oakley group, HKDF-SHA256 without salt or info to a
// 16-byte key, and AES-128-CBC with a fresh vector for every secret. Secrets cross the bus only
// in this form. Failures throw CryptoError.
class SecretSession
{
public:
    static constexpr char algorithm[] = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    struct Sealed
    {
        QByteArray parameters; // the initialisation vector
        QByteArray value;
    };

    SecretSession();

    // What this side sends to open the session.
    QByteArray publicValue() const { return m_agreement.publicValue(); }
    // Takes the service's answer; the session is usable afterwards.
    void agree(QByteArrayView servicePublicValue);

    Sealed seal(QByteArrayView secret) const;
    SecretBytes open(const Sealed &sealed) const;

private:
    ModpDiffieHellman m_agreement;
    SecretBytes m_key;
};
