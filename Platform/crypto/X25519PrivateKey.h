#pragma once

#include "OpenSslSupport.h"
#include "SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// An X25519 private key (RFC 7748), kept in OpenSSL (which wipes it when freed). Move-only.
class X25519PrivateKey
{
public:
    static constexpr qsizetype keySize = 32;

    // A new key from the secure random source.
    static X25519PrivateKey generate();
    // Throws CryptoError unless the bytes are a raw 32-byte key.
    static X25519PrivateKey fromRawRepresentation(QByteArrayView raw);

    SecretBytes rawRepresentation() const;
    // The raw 32-byte public key.
    QByteArray publicKey() const;
    // The 32-byte shared secret with the holder of the raw public key. Throws CryptoError for a
    // malformed public key and for one that gives the all-zero secret.
    SecretBytes sharedSecret(QByteArrayView peerPublicKey) const;

private:
    explicit X25519PrivateKey(openssl::PKey key);

    openssl::PKey m_key;
};
