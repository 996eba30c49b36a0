#pragma once

#include <QByteArray>
#include <QByteArrayView>

// AES-GCM with a 12-byte nonce and a 16-byte tag; a 16-byte key selects AES-128, a 32-byte key
// AES-256. Failures throw CryptoError.
class AesGcm
{
public:
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;

    // The ciphertext followed by the tag.
    static QByteArray seal(
        QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView additionalData);
    // Checks the tag (the last 16 bytes) and returns the plaintext.
    static QByteArray open(
        QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag, QByteArrayView additionalData);
};
