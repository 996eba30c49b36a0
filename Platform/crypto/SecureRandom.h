#pragma once

#include "SecretBytes.h"

#include <QByteArray>

// Bytes from OpenSSL's cryptographically secure generator. Throws CryptoError when it has none.
class SecureRandom
{
public:
    static QByteArray bytes(qsizetype count);
    // The same, for bytes that become a key.
    static SecretBytes secretBytes(qsizetype count);
};
