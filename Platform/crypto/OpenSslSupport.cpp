/*
 * Turns OpenSSL's null results and error codes into exceptions, so a caller gets a usable object
 * or none. The key helpers hand over ownership of what they create, while the algorithm getters
 * lend pointers to objects cached in function-local statics, which callers must not free. Raw keys
 * of the wrong length and unsupported AES key sizes end in the same failure path.
 */
#include "OpenSslSupport.h"

#include "errors/CryptoError.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace openssl {

void Free::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

void Free::operator()(EVP_PKEY_CTX *context) const
{
    EVP_PKEY_CTX_free(context);
}

void Free::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

void Free::operator()(EVP_CIPHER_CTX *context) const
{
    EVP_CIPHER_CTX_free(context);
}

void Free::operator()(EVP_MAC_CTX *context) const
{
    EVP_MAC_CTX_free(context);
}

void fail(const char *operation)
{
    ERR_clear_error();
    throw CryptoError(QString::fromLatin1(operation));
}

namespace {

// Owns one fetched algorithm. If the fetch fails, the constructor throws, which leaves the
// enclosing static uninitialised, so the next call tries again.
template <typename T, void (*release)(T *)> struct Fetched
{
    explicit Fetched(T *algorithm)
        : value(algorithm)
    {
        if (!value)
            fail("loading an algorithm");
    }
    // Runs at program exit for the statics below, and never with null, since a constructor that
    // throws gets no destructor call.
    ~Fetched() { release(value); }
    Fetched(const Fetched &) = delete;
    Fetched &operator=(const Fetched &) = delete;

    T *value;
};

} // namespace

const EVP_MD *sha256()
{
    static const Fetched<EVP_MD, EVP_MD_free> digest(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return digest.value;
}

EVP_MAC *hmac()
{
    static const Fetched<EVP_MAC, EVP_MAC_free> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    return mac.value;
}

// The size is in bytes. The first call fetches both ciphers whichever size is asked for; a size
// such as 24 throws.
const EVP_CIPHER *aesGcm(qsizetype keySize)
{
    static const Fetched<EVP_CIPHER, EVP_CIPHER_free> aes128(EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr));
    static const Fetched<EVP_CIPHER, EVP_CIPHER_free> aes256(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    if (keySize == 16)
        return aes128.value;
    if (keySize == 32)
        return aes256.value;
    fail("choosing AES-GCM for the key size");
}

PKey generateKey(int type, const char *operation)
{
    const PKeyContext context(EVP_PKEY_CTX_new_id(type, nullptr));
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        fail(operation);
    return PKey(key);
}

PKey privateKeyFromRaw(int type, QByteArrayView raw, const char *operation)
{
    // OpenSSL returns null when the length does not fit the key type, so no separate size check is
    // needed.
    PKey key(EVP_PKEY_new_raw_private_key(type, nullptr, input(raw), size_t(raw.size())));
    if (!key)
        fail(operation);
    return key;
}

PKey publicKeyFromRaw(int type, QByteArrayView raw, const char *operation)
{
    PKey key(EVP_PKEY_new_raw_public_key(type, nullptr, input(raw), size_t(raw.size())));
    if (!key)
        fail(operation);
    return key;
}

SecretBytes rawPrivateKey(const EVP_PKEY *key)
{
    // The call with a null buffer only reports the needed length; the second call fills the buffer
    // and updates the length to what was written.
    size_t length = 0;
    if (EVP_PKEY_get_raw_private_key(key, nullptr, &length) != 1)
        fail("reading a raw private key");
    SecretBytes raw = SecretBytes::zeroed(qsizetype(length));
    if (EVP_PKEY_get_raw_private_key(key, raw.writableBytes(), &length) != 1)
        fail("reading a raw private key");
    raw.truncate(qsizetype(length));
    return raw;
}

QByteArray rawPublicKey(const EVP_PKEY *key)
{
    size_t length = 0;
    if (EVP_PKEY_get_raw_public_key(key, nullptr, &length) != 1)
        fail("reading a raw public key");
    QByteArray raw(qsizetype(length), '\0');
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1)
        fail("reading a raw public key");
    raw.truncate(qsizetype(length));
    return raw;
}

const unsigned char *input(QByteArrayView bytes)
{
    // Static, so the pointer outlives the call. It stands in for an empty view, whose data may be
    // null, and must be passed with length 0.
    static const unsigned char empty = 0;
    return bytes.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(bytes.data());
}

} // namespace openssl
