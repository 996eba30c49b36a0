#pragma once

#include "HpkeContext.h"
#include "SecretBytes.h"
#include "X25519PrivateKey.h"

#include <QByteArray>
#include <QByteArrayView>

// HPKE (RFC 9180) in base mode with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and AES-128-GCM.
// Failures throw CryptoError.
class Hpke
{
public:
    static constexpr qsizetype encapsulatedKeySize = 32;

    struct Encapsulation
    {
        QByteArray enc;
        SecretBytes sharedSecret;
    };
    struct Sender
    {
        QByteArray enc;
        HpkeContext context;
    };
    struct Sealed
    {
        QByteArray enc;
        QByteArray ciphertext;
    };

    // The KEM: a shared secret for the recipient's raw public key, with the sender's ephemeral key.
    static Encapsulation encapsulate(QByteArrayView recipientPublicKey, const X25519PrivateKey &ephemeral);
    static SecretBytes decapsulate(QByteArrayView enc, const X25519PrivateKey &recipient);

    // A sender context with a fresh ephemeral key, or with the given one (for known-answer checks).
    static Sender setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info);
    static Sender setupBaseSender(
        QByteArrayView recipientPublicKey, QByteArrayView info, const X25519PrivateKey &ephemeral);
    static HpkeContext setupBaseRecipient(QByteArrayView enc, const X25519PrivateKey &recipient, QByteArrayView info);

    // Single-shot: one message sealed or opened with sequence number 0.
    static Sealed sealBase(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView additionalData,
        QByteArrayView plaintext);
    static QByteArray openBase(QByteArrayView enc, const X25519PrivateKey &recipient, QByteArrayView info,
        QByteArrayView additionalData, QByteArrayView ciphertext);

private:
    static HpkeContext keySchedule(const SecretBytes &sharedSecret, QByteArrayView info);
};
