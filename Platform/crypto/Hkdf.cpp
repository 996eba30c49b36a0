#include "Hkdf.h"

#include "OpenSslSupport.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

constexpr qsizetype hashSize = 32;
// Keys up to a SHA-256 block are remembered; HMAC hashes longer ones first anyway.
constexpr qsizetype rememberedKeySize = 64;

// HMAC-SHA256 with contexts kept per thread: the MAC and its digest are set up once, and a use
// with the key of the use before only restarts the context, which skips hashing the key's two
// pads. Fetching the digest by name and making a context cost more than the hashing.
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
    ~Hmac() { OPENSSL_cleanse(m_key, sizeof m_key); }
    Hmac(const Hmac &) = delete;
    Hmac &operator=(const Hmac &) = delete;

    // Extraction with an empty salt (every HPKE label hash) has a context of its own, so that
    // its fixed key stays set between the other keys' uses.
    static Hmac &forThisThread(QByteArrayView key)
    {
        thread_local Hmac zeroKeyed;
        thread_local Hmac hmac;
        return key.isEmpty() ? zeroKeyed : hmac;
    }

    // Keys the context; an empty key is the hash length of zero bytes, which keys HMAC the same
    // as no key at all (OpenSSL itself would read an empty key as "keep the last").
    void start(QByteArrayView key, const char *operation)
    {
        static const unsigned char zeros[hashSize] = {};
        if (key.isEmpty())
            key = QByteArrayView(zeros, hashSize);
        if (!m_context)
            openssl::fail(operation);
        const bool same = key.size() == m_keySize && CRYPTO_memcmp(m_key, key.data(), size_t(key.size())) == 0;
        if (same) {
            if (EVP_MAC_init(m_context.get(), nullptr, 0, nullptr) != 1)
                openssl::fail(operation);
            return;
        }
        m_keySize = -1;
        if (EVP_MAC_init(m_context.get(), openssl::input(key), size_t(key.size()), nullptr) != 1)
            openssl::fail(operation);
        if (key.size() <= rememberedKeySize) {
            std::copy_n(key.data(), key.size(), m_key);
            m_keySize = key.size();
        }
    }

    void add(QByteArrayView bytes, const char *operation)
    {
        if (!bytes.isEmpty() && EVP_MAC_update(m_context.get(), openssl::input(bytes), size_t(bytes.size())) != 1)
            openssl::fail(operation);
    }

    void add(std::span<const QByteArrayView> parts, const char *operation)
    {
        for (const QByteArrayView part : parts)
            add(part, operation);
    }

    void finish(unsigned char *out, const char *operation)
    {
        size_t length = 0;
        if (EVP_MAC_final(m_context.get(), out, &length, size_t(hashSize)) != 1 || length != size_t(hashSize))
            openssl::fail(operation);
    }

private:
    openssl::MacContext m_context;
    char m_key[rememberedKeySize] = {};
    qsizetype m_keySize = -1;
};

} // namespace

SecretBytes Hkdf::extract(QByteArrayView salt, QByteArrayView inputKeyMaterial)
{
    return extract(salt, std::span(&inputKeyMaterial, 1));
}

SecretBytes Hkdf::extract(QByteArrayView salt, std::span<const QByteArrayView> inputKeyMaterial)
{
    const char *operation = "HKDF-Extract";
    Hmac &hmac = Hmac::forThisThread(salt);
    hmac.start(salt, operation);
    hmac.add(inputKeyMaterial, operation);
    SecretBytes out = SecretBytes::zeroed(hashSize);
    hmac.finish(out.writableBytes(), operation);
    return out;
}

SecretBytes Hkdf::expand(QByteArrayView pseudorandomKey, QByteArrayView info, qsizetype length)
{
    return expand(pseudorandomKey, std::span(&info, 1), length);
}

SecretBytes Hkdf::expand(QByteArrayView pseudorandomKey, std::span<const QByteArrayView> info, qsizetype length)
{
    const char *operation = "HKDF-Expand";
    if (pseudorandomKey.size() < hashSize || length <= 0 || length > maximumLength)
        openssl::fail(operation);
    Hmac &hmac = Hmac::forThisThread(pseudorandomKey);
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
