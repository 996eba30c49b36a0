#pragma once

#include "SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// AES-128 in CBC mode with PKCS #7 padding and a 16-byte initialisation vector. It carries no
// integrity check of its own: use it only where a protocol asks for it. Failures (a wrong key or
// vector size, bad padding) throw CryptoError.
class AesCbc
{
public:
    static constexpr qsizetype keySize = 16;
    static constexpr qsizetype blockSize = 16;

    static QByteArray encrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext);
    static SecretBytes decrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext);
};
