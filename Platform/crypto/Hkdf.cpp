#include "Hkdf.h"

#include "OpenSslSupport.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

constexpr qsizetype hashSize = 32;

// HMAC-SHA256 with one context per thread: the MAC and its digest are set up once, and each use
// only rekeys it. Fetching the digest by name and making a context cost more than the hashing.
class Hmac
{
public:
    Hmac()
        : m_context(EVP_MAC_CTX_new(openssl::hmac()))
    {
        char digest[] = "SHA256";
        const OSSL_PARAM params[]
            = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
        if (!m_context || EVP_MAC_CTX_set_params(m_context.get(), params) != 1)
            m_context.reset();
    }

    static Hmac &forThisThread()
    {
        thread_local Hmac hmac;
        return hmac;
    }

    // Keys the context; the key is never empty (OpenSSL reads an empty one as "keep the last").
    void start(QByteArrayView key, const char *operation)
    {
        if (!m_context || key.isEmpty()
            || EVP_MAC_init(m_context.get(), openssl::input(key), size_t(key.size()), nullptr) != 1)
            openssl::fail(operation);
    }

    void add(QByteArrayView bytes, const char *operation)
    {
        if (!bytes.isEmpty() && EVP_MAC_update(m_context.get(), openssl::input(bytes), size_t(bytes.size())) != 1)
            openssl::fail(operation);
    }

    void finish(unsigned char *out, const char *operation)
    {
        size_t length = 0;
        if (EVP_MAC_final(m_context.get(), out, &length, size_t(hashSize)) != 1 || length != size_t(hashSize))
            openssl::fail(operation);
    }

private:
    openssl::MacContext m_context;
};

} // namespace

SecretBytes Hkdf::extract(QByteArrayView salt, QByteArrayView inputKeyMaterial)
{
    const char *operation = "HKDF-Extract";
    // An empty salt is a hash length of zero bytes, which keys HMAC the same as no key at all.
    static const unsigned char zeros[hashSize] = {};
    Hmac &hmac = Hmac::forThisThread();
    hmac.start(salt.isEmpty() ? QByteArrayView(zeros, hashSize) : salt, operation);
    hmac.add(inputKeyMaterial, operation);
    SecretBytes out = SecretBytes::zeroed(hashSize);
    hmac.finish(out.writableBytes(), operation);
    return out;
}

SecretBytes Hkdf::expand(QByteArrayView pseudorandomKey, QByteArrayView info, qsizetype length)
{
    const char *operation = "HKDF-Expand";
    if (pseudorandomKey.size() < hashSize || length <= 0 || length > maximumLength)
        openssl::fail(operation);
    Hmac &hmac = Hmac::forThisThread();
    SecretBytes out = SecretBytes::zeroed(length);
    unsigned char block[hashSize];
    // T(i) = HMAC(PRK, T(i - 1) | info | i), with T(0) empty.
    for (qsizetype done = 0, i = 1; done < length; ++i) {
        hmac.start(pseudorandomKey, operation);
        if (done > 0)
            hmac.add(QByteArrayView(block, hashSize), operation);
        hmac.add(info, operation);
        const unsigned char counter = static_cast<unsigned char>(i);
        hmac.add(QByteArrayView(&counter, 1), operation);
        hmac.finish(block, operation);
        const qsizetype taken = std::min(hashSize, length - done);
        std::copy_n(block, taken, out.writableBytes() + done);
        done += taken;
    }
    OPENSSL_cleanse(block, sizeof block);
    return out;
}

SecretBytes Hkdf::deriveKey(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    return expand(extract(salt, inputKeyMaterial).view(), info, length);
}
