#include "Hpke.h"

#include "Hkdf.h"

#include <QtEndian>

namespace {

// suite_id of the KEM (DHKEM(X25519, HKDF-SHA256) = 0x0020) and of the whole suite (KDF
// HKDF-SHA256 = 0x0001, AEAD AES-128-GCM = 0x0001).
constexpr QByteArrayView kemSuite("KEM\x00\x20", 5);
constexpr QByteArrayView hpkeSuite("HPKE\x00\x20\x00\x01\x00\x01", 10);
constexpr QByteArrayView version("HPKE-v1");
constexpr qsizetype keySize = 16;
constexpr qsizetype nonceSize = 12;
constexpr qsizetype secretSize = 32;

QByteArray joined(std::initializer_list<QByteArrayView> parts)
{
    QByteArray out;
    for (const QByteArrayView part : parts)
        out.append(part);
    return out;
}

SecretBytes labeledExtract(QByteArrayView suite, QByteArrayView salt, QByteArrayView label, QByteArrayView ikm)
{
    return Hkdf::extract(salt, SecretBytes{version, suite, label, ikm}.view());
}

SecretBytes labeledExpand(
    QByteArrayView suite, const SecretBytes &prk, QByteArrayView label, QByteArrayView info, qsizetype length)
{
    char lengthBytes[2];
    qToBigEndian(quint16(length), lengthBytes);
    return Hkdf::expand(prk.view(), joined({QByteArrayView(lengthBytes, 2), version, suite, label, info}), length);
}

SecretBytes extractAndExpand(const SecretBytes &dh, QByteArrayView kemContext)
{
    const SecretBytes prk = labeledExtract(kemSuite, {}, "eae_prk", dh.view());
    return labeledExpand(kemSuite, prk, "shared_secret", kemContext, secretSize);
}

} // namespace

Hpke::Encapsulation Hpke::encapsulate(QByteArrayView recipientPublicKey, const X25519PrivateKey &ephemeral)
{
    const SecretBytes dh = ephemeral.sharedSecret(recipientPublicKey);
    QByteArray enc = ephemeral.publicKey();
    SecretBytes sharedSecret = extractAndExpand(dh, joined({enc, recipientPublicKey}));
    return {std::move(enc), std::move(sharedSecret)};
}

SecretBytes Hpke::decapsulate(QByteArrayView enc, const X25519PrivateKey &recipient)
{
    const SecretBytes dh = recipient.sharedSecret(enc);
    return extractAndExpand(dh, joined({enc, recipient.publicKey()}));
}

HpkeContext Hpke::keySchedule(const SecretBytes &sharedSecret, QByteArrayView info)
{
    // Base mode: no pre-shared key and an empty key id. The empty info (every push) hashes to a
    // constant too, so it is made once.
    static const SecretBytes pskIdHash = labeledExtract(hpkeSuite, {}, "psk_id_hash", {});
    static const SecretBytes emptyInfoHash = labeledExtract(hpkeSuite, {}, "info_hash", {});
    const SecretBytes infoHash = info.isEmpty() ? emptyInfoHash : labeledExtract(hpkeSuite, {}, "info_hash", info);
    const QByteArray context = joined({QByteArrayView("\x00", 1), pskIdHash.view(), infoHash.view()});
    const SecretBytes secret = labeledExtract(hpkeSuite, sharedSecret.view(), "secret", {});
    return HpkeContext(labeledExpand(hpkeSuite, secret, "key", context, keySize),
        labeledExpand(hpkeSuite, secret, "base_nonce", context, nonceSize));
}

Hpke::Sender Hpke::setupBaseSender(QByteArrayView recipientPublicKey, QByteArrayView info)
{
    return setupBaseSender(recipientPublicKey, info, X25519PrivateKey::generate());
}

Hpke::Sender Hpke::setupBaseSender(
    QByteArrayView recipientPublicKey, QByteArrayView info, const X25519PrivateKey &ephemeral)
{
    Encapsulation encapsulation = encapsulate(recipientPublicKey, ephemeral);
    return {std::move(encapsulation.enc), keySchedule(encapsulation.sharedSecret, info)};
}

HpkeContext Hpke::setupBaseRecipient(QByteArrayView enc, const X25519PrivateKey &recipient, QByteArrayView info)
{
    return keySchedule(decapsulate(enc, recipient), info);
}

Hpke::Sealed Hpke::sealBase(
    QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView additionalData, QByteArrayView plaintext)
{
    Sender sender = setupBaseSender(recipientPublicKey, info);
    QByteArray ciphertext = sender.context.seal(additionalData, plaintext);
    return {std::move(sender.enc), std::move(ciphertext)};
}

QByteArray Hpke::openBase(QByteArrayView enc, const X25519PrivateKey &recipient, QByteArrayView info,
    QByteArrayView additionalData, QByteArrayView ciphertext)
{
    return setupBaseRecipient(enc, recipient, info).open(additionalData, ciphertext);
}
