#pragma once

#include "SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// One HPKE encryption context (RFC 9180, section 5.2) with AES-128-GCM: the key, the base nonce
// and the sequence number of the next message. A sender seals with it, a recipient opens; each
// message uses the next nonce. Failures throw CryptoError.
class HpkeContext
{
public:
    HpkeContext(SecretBytes key, SecretBytes baseNonce);

    QByteArray seal(QByteArrayView additionalData, QByteArrayView plaintext);
    // A message that does not authenticate leaves the sequence number where it was.
    QByteArray open(QByteArrayView additionalData, QByteArrayView ciphertext);

private:
    SecretBytes nextNonce() const;
    void advance();

    SecretBytes m_key;
    SecretBytes m_baseNonce;
    quint64 m_sequence = 0;
};
