#pragma once

#include "SecretBytes.h"

#include <QByteArrayView>

#include <openssl/types.h>

#include <memory>

// Ownership of OpenSSL objects and the error path shared by the crypto wrappers.
namespace openssl {

struct Free
{
    void operator()(EVP_PKEY *key) const;
    void operator()(EVP_PKEY_CTX *context) const;
    void operator()(EVP_MD_CTX *context) const;
    void operator()(EVP_CIPHER_CTX *context) const;
    void operator()(EVP_MAC_CTX *context) const;
};

using PKey = std::unique_ptr<EVP_PKEY, Free>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Free>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Free>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Free>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, Free>;

// Throws CryptoError naming the operation, after dropping OpenSSL's queued error records so that
// they do not surface in a later, unrelated failure.
[[noreturn]] void fail(const char *operation);

// The algorithm implementations, fetched once for the process.
const EVP_MD *sha256();
EVP_MAC *hmac();
const EVP_CIPHER *aesGcm(qsizetype keySize);

// Raw 32-byte keys of the X25519 and Ed25519 kinds (EVP_PKEY_X25519, EVP_PKEY_ED25519).
PKey generateKey(int type, const char *operation);
PKey privateKeyFromRaw(int type, QByteArrayView raw, const char *operation);
PKey publicKeyFromRaw(int type, QByteArrayView raw, const char *operation);
SecretBytes rawPrivateKey(const EVP_PKEY *key);
QByteArray rawPublicKey(const EVP_PKEY *key);

// The byte pointer OpenSSL wants for input, valid even for an empty view.
const unsigned char *input(QByteArrayView bytes);

} // namespace openssl
