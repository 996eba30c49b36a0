#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// SHA-256 (FIPS 180-4).
class Sha256
{
public:
    static constexpr qsizetype digestSize = 32;

    // The 32-byte digest.
    static QByteArray digest(QByteArrayView bytes);
    // The digest in lower-case hexadecimal: two digits per byte, no separators.
    static QString hexDigest(QByteArrayView bytes);
};
