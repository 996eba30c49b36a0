#include "Hpke.h"

#include "Hkdf.h"

#include <QtEndian>

#include <array>

namespace {

// suite_id of the KEM (DHKEM(X25519, HKDF-SHA256) = 0x0020) and of the whole suite (KDF
// HKDF-SHA256 = 0x0001, AEAD AES-128-GCM = 0x0001).
constexpr QByteArrayView kemSuite("KEM\x00\x20", 5);
constexpr QByteArrayView hpkeSuite("HPKE\x00\x20\x00\x01\x00\x01", 10);
constexpr QByteArrayView version("HPKE-v1");
constexpr qsizetype keySize = 16;
constexpr qsizetype nonceSize = 12;
constexpr qsizetype secretSize = 32;

SecretBytes labeledExtract(QByteArrayView suite, QByteArrayView salt, QByteArrayView label, QByteArrayView ikm)
{
    const QByteArrayView parts[] = {version, suite, label, ikm};
    return Hkdf::extract(salt, parts);
}

// The info in up to three parts, read as if joined (the parts left out are empty).
SecretBytes labeledExpand(QByteArrayView suite, const SecretBytes &prk, QByteArrayView label,
    const std::array<QByteArrayView, 3> &info, qsizetype length)
{
    char lengthBytes[2];
    qToBigEndian(quint16(length), lengthBytes);
    const QByteArrayView parts[] = {QByteArrayView(lengthBytes, 2), version, suite, label, info[0], info[1], info[2]};
    return Hkdf::expand(prk.view(), parts, length);
}

SecretBytes extractAndExpand(const SecretBytes &dh, QByteArrayView enc, QByteArrayView recipientPublicKey)
{
    const SecretBytes prk = labeledExtract(kemSuite, {}, "eae_prk", dh.view());
    return labeledExpand(kemSuite, prk, "shared_secret", {enc, recipientPublicKey}, secretSize);
}

} // namespace

Hpke::Encapsulation Hpke::encapsulate(QByteArrayView recipientPublicKey, const X25519PrivateKey &ephemeral)
{
    const SecretBytes dh = ephemeral.sharedSecret(recipientPublicKey);
    QByteArray enc = ephemeral.publicKey();
    SecretBytes sharedSecret = extractAndExpand(dh, enc, recipientPublicKey);
    return {std::move(enc), std::move(sharedSecret)};
}

SecretBytes Hpke::decapsulate(QByteArrayView enc, const X25519PrivateKey &recipient)
{
    const SecretBytes dh = recipient.sharedSecret(enc);
    return extractAndExpand(dh, enc, recipient.publicKey());
}

HpkeContext Hpke::keySchedule(const SecretBytes &sharedSecret, QByteArrayView info)
{
    // Base mode: no pre-shared key and an empty key id. The empty info (every push) hashes to a
    // constant too, so it is made once.
    static const SecretBytes pskIdHash = labeledExtract(hpkeSuite, {}, "psk_id_hash", {});
    static const SecretBytes emptyInfoHash = labeledExtract(hpkeSuite, {}, "info_hash", {});
    const SecretBytes infoHash = info.isEmpty() ? emptyInfoHash : labeledExtract(hpkeSuite, {}, "info_hash", info);
    // The key schedule context: the mode, then the two hashes. The nonce's expansion follows the
    // key's with the same secret, so the MAC stays keyed for it.
    const QByteArrayView mode("\x00", 1);
    const SecretBytes secret = labeledExtract(hpkeSuite, sharedSecret.view(), "secret", {});
    SecretBytes key = labeledExpand(hpkeSuite, secret, "key", {mode, pskIdHash.view(), infoHash.view()}, keySize);
    return HpkeContext(std::move(key),
        labeledExpand(hpkeSuite, secret, "base_nonce", {mode, pskIdHash.view(), infoHash.view()}, nonceSize));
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
