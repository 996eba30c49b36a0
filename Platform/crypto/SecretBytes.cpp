/*
 * Keeps secret bytes in a QByteArray and overwrites them with OPENSSL_cleanse before the buffer is
 * released. Copies build a new buffer from pointer and size instead of copying the QByteArray: its
 * implicit sharing would make data() detach in wipe(), cleansing a fresh duplicate and leaving the
 * original. Both assignments and the destructor go through wipe(), while a move hands the one
 * buffer over.
 */
#include "SecretBytes.h"

#include <openssl/crypto.h>

SecretBytes::SecretBytes(QByteArrayView bytes)
    : m_bytes(bytes.data(), bytes.size())
{ }

SecretBytes::SecretBytes(std::initializer_list<QByteArrayView> parts)
{
    qsizetype total = 0;
    for (const QByteArrayView part : parts)
        total += part.size();
    // Reserving first keeps the appends from moving the bytes and leaving an unwiped old buffer.
    m_bytes.reserve(total);
    for (const QByteArrayView part : parts)
        m_bytes.append(part);
}

SecretBytes SecretBytes::zeroed(qsizetype size)
{
    SecretBytes secret;
    secret.m_bytes = QByteArray(size, '\0');
    return secret;
}

SecretBytes::SecretBytes(const SecretBytes &other)
    : SecretBytes(other.view())
{ }

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
{ }

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        wipe();
        m_bytes = QByteArray(other.m_bytes.constData(), other.m_bytes.size());
    }
    return *this;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    wipe();
}

void SecretBytes::truncate(qsizetype size)
{
    if (size >= m_bytes.size())
        return;
    // Cutting 48 bytes to 32 cleanses offsets 32 to 47; this must come first, while they still
    // belong to the array.
    OPENSSL_cleanse(m_bytes.data() + size, size_t(m_bytes.size() - size));
    m_bytes.truncate(size);
}

void SecretBytes::wipe()
{
    if (!m_bytes.isEmpty())
        OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
    m_bytes.clear();
}

bool operator==(const SecretBytes &a, const SecretBytes &b)
{
    // CRYPTO_memcmp reads the same count from both sides, so sizes are compared first.
    return a.size() == b.size() && CRYPTO_memcmp(a.bytes(), b.bytes(), size_t(a.size())) == 0;
}
