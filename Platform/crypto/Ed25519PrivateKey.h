#pragma once

#include "OpenSslSupport.h"
#include "SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// An Ed25519 signing key (RFC 8032), kept in OpenSSL (which wipes it when freed). Move-only.
class Ed25519PrivateKey
{
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // A new key from the secure random source.
    static Ed25519PrivateKey generate();
    // Throws CryptoError unless the bytes are a raw 32-byte key.
    static Ed25519PrivateKey fromRawRepresentation(QByteArrayView raw);

    SecretBytes rawRepresentation() const;
    // The raw 32-byte public key.
    QByteArray publicKey() const;
    // The 64-byte signature of the message.
    QByteArray signature(QByteArrayView message) const;

private:
    explicit Ed25519PrivateKey(openssl::PKey key);

    openssl::PKey m_key;
};
