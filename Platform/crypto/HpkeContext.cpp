/*
 * Encrypts or decrypts a run of messages under one key, deriving each nonce from the base nonce
 * and a counter that moves on after each success, so both sides must process messages in the same
 * order.
 */
#include "HpkeContext.h"

#include "AesGcm.h"
#include "OpenSslSupport.h"

#include <limits>

HpkeContext::HpkeContext(SecretBytes key, SecretBytes baseNonce)
    : m_key(std::move(key))
    , m_baseNonce(std::move(baseNonce))
{
    if (m_key.size() != 16 || m_baseNonce.size() != AesGcm::nonceSize)
        openssl::fail("setting up an HPKE context");
}

QByteArray HpkeContext::seal(QByteArrayView additionalData, QByteArrayView plaintext)
{
    QByteArray ciphertext = AesGcm::seal(m_key.view(), nextNonce().view(), plaintext, additionalData);
    // Has to follow each sealing, because AES-GCM must not use a nonce twice with one key.
    advance();
    return ciphertext;
}

QByteArray HpkeContext::open(QByteArrayView additionalData, QByteArrayView ciphertext)
{
    QByteArray plaintext = AesGcm::open(m_key.view(), nextNonce().view(), ciphertext, additionalData);
    advance();
    return plaintext;
}

// The base nonce with the sequence number, big-endian, XORed into its last eight bytes.
SecretBytes HpkeContext::nextNonce() const
{
    SecretBytes nonce(m_baseNonce);
    unsigned char *bytes = nonce.writableBytes();
    // For sequence number 0x0102, byte 11 is XORed with 0x02 and byte 10 with 0x01; bytes 0 to 3
    // never change.
    for (int i = 0; i < 8; ++i)
        bytes[AesGcm::nonceSize - 1 - i] ^= static_cast<unsigned char>(m_sequence >> (8 * i));
    return nonce;
}

void HpkeContext::advance()
{
    // Throwing here instead of wrapping to 0 keeps earlier nonces from returning; the caller does
    // not get that last message's result.
    if (m_sequence == std::numeric_limits<quint64>::max())
        openssl::fail("HPKE message limit");
    ++m_sequence;
}
