/*
 * Wraps an OpenSSL key handle for X25519. A key enters by generation or from raw bytes, both
 * through the private constructor, and leaves as raw private or public bytes. Key agreement
 * combines it with a peer's raw public key into a secret held in SecretBytes, so a failure on the
 * way still wipes the buffer.
 */
#include "X25519PrivateKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

X25519PrivateKey::X25519PrivateKey(openssl::PKey key)
    : m_key(std::move(key))
{ }

X25519PrivateKey X25519PrivateKey::generate()
{
    return X25519PrivateKey(openssl::generateKey(EVP_PKEY_X25519, "generating an X25519 key"));
}

X25519PrivateKey X25519PrivateKey::fromRawRepresentation(QByteArrayView raw)
{
    return X25519PrivateKey(openssl::privateKeyFromRaw(EVP_PKEY_X25519, raw, "reading an X25519 private key"));
}

SecretBytes X25519PrivateKey::rawRepresentation() const
{
    return openssl::rawPrivateKey(m_key.get());
}

QByteArray X25519PrivateKey::publicKey() const
{
    return openssl::rawPublicKey(m_key.get());
}

SecretBytes X25519PrivateKey::sharedSecret(QByteArrayView peerPublicKey) const
{
    const char *operation = "X25519 key agreement";
    const openssl::PKey peer = openssl::publicKeyFromRaw(EVP_PKEY_X25519, peerPublicKey, operation);
    const openssl::PKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key.get(), nullptr));
    SecretBytes secret = SecretBytes::zeroed(keySize);
    // Goes in as the room in the buffer and comes back as the bytes written, hence the check
    // against 32 afterwards.
    size_t length = size_t(keySize);
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), secret.writableBytes(), &length) != 1 || length != size_t(keySize))
        openssl::fail(operation);
    // A low-order public key gives the all-zero secret, which must not be used (RFC 7748, section 6.1).
    static const unsigned char zero[keySize] = {};
    // Compared in constant time, so the check reveals nothing about where the secret differs from
    // zero.
    if (CRYPTO_memcmp(secret.bytes(), zero, size_t(keySize)) == 0)
        openssl::fail(operation);
    return secret;
}
