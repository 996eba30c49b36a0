#pragma once

#include "OpenSslSupport.h"

#include <QByteArray>
#include <QByteArrayView>

// An Ed25519 verification key (RFC 8032). Move-only.
class Ed25519PublicKey
{
public:
    static constexpr qsizetype keySize = 32;

    // Throws CryptoError unless the bytes are a raw 32-byte public key.
    static Ed25519PublicKey fromRawRepresentation(QByteArrayView raw);

    QByteArray rawRepresentation() const;
    // Whether the signature is this key's over the message; a signature of the wrong size is
    // simply not valid.
    bool isValidSignature(QByteArrayView signature, QByteArrayView message) const;

private:
    explicit Ed25519PublicKey(openssl::PKey key);

    openssl::PKey m_key;
};
