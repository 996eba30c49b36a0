/*
 * Wraps a public key that was accepted by OpenSSL and checks signatures against it, reporting a
 * mismatch as false and a failed setup as an exception.
 */
#include "Ed25519PublicKey.h"

#include <openssl/err.h>
#include <openssl/evp.h>

Ed25519PublicKey::Ed25519PublicKey(openssl::PKey key)
    : m_key(std::move(key))
{ }

Ed25519PublicKey Ed25519PublicKey::fromRawRepresentation(QByteArrayView raw)
{
    return Ed25519PublicKey(openssl::publicKeyFromRaw(EVP_PKEY_ED25519, raw, "reading an Ed25519 public key"));
}

QByteArray Ed25519PublicKey::rawRepresentation() const
{
    return openssl::rawPublicKey(m_key.get());
}

bool Ed25519PublicKey::isValidSignature(QByteArrayView signature, QByteArrayView message) const
{
    const openssl::DigestContext context(EVP_MD_CTX_new());
    // A failure here says nothing about the signature, so it throws instead of returning false.
    if (!context
        || EVP_DigestVerifyInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, m_key.get(), nullptr) != 1)
        openssl::fail("Ed25519 verification");
    // Only 1 means verified; zero and negative results both become false, which covers malformed
    // signatures too.
    const bool valid = EVP_DigestVerify(context.get(), openssl::input(signature), size_t(signature.size()),
                           openssl::input(message), size_t(message.size()))
        == 1;
    // A signature that does not verify leaves a record in OpenSSL's error queue.
    ERR_clear_error();
    return valid;
}
