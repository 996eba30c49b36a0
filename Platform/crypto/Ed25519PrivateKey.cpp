/*
 * Holds one OpenSSL key object, obtained by generation or from raw bytes through helpers that
 * throw on failure, and computes the signature, the public key and the raw export from it on
 * demand.
 */
#include "Ed25519PrivateKey.h"

#include <openssl/evp.h>

Ed25519PrivateKey::Ed25519PrivateKey(openssl::PKey key)
    : m_key(std::move(key))
{ }

Ed25519PrivateKey Ed25519PrivateKey::generate()
{
    return Ed25519PrivateKey(openssl::generateKey(EVP_PKEY_ED25519, "generating an Ed25519 key"));
}

Ed25519PrivateKey Ed25519PrivateKey::fromRawRepresentation(QByteArrayView raw)
{
    return Ed25519PrivateKey(openssl::privateKeyFromRaw(EVP_PKEY_ED25519, raw, "reading an Ed25519 private key"));
}

SecretBytes Ed25519PrivateKey::rawRepresentation() const
{
    return openssl::rawPrivateKey(m_key.get());
}

QByteArray Ed25519PrivateKey::publicKey() const
{
    return openssl::rawPublicKey(m_key.get());
}

QByteArray Ed25519PrivateKey::signature(QByteArrayView message) const
{
    const char *operation = "Ed25519 signing";
    // Each signature gets its own context, so no signing state carries over from one message to
    // the next.
    const openssl::DigestContext context(EVP_MD_CTX_new());
    QByteArray out(signatureSize, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written; any result
    // other than 64 is treated as a failure.
    size_t length = size_t(signatureSize);
    // Ed25519 hashes internally: no digest is named.
    if (!context || EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, m_key.get(), nullptr) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
               openssl::input(message), size_t(message.size()))
            != 1
        || length != size_t(signatureSize))
        openssl::fail(operation);
    return out;
}
