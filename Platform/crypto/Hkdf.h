#pragma once

#include "SecretBytes.h"

#include <QByteArrayView>

#include <span>

// HKDF with SHA-256 (RFC 5869). An empty salt stands for the hash length of zero bytes.
class Hkdf
{
public:
    static constexpr qsizetype maximumLength = qsizetype(255) * 32;

    // HKDF-Extract: the 32-byte pseudorandom key.
    static SecretBytes extract(QByteArrayView salt, QByteArrayView inputKeyMaterial);
    // HKDF-Expand: `length` bytes (at most maximumLength) from a pseudorandom key of 32 or more bytes.
    static SecretBytes expand(QByteArrayView pseudorandomKey, QByteArrayView info, qsizetype length);
    // Extract, then expand.
    static SecretBytes deriveKey(
        QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length);

    // The same two steps with the input key material or the info in parts, read as if joined,
    // so that labelled inputs need no joined copy.
    static SecretBytes extract(QByteArrayView salt, std::span<const QByteArrayView> inputKeyMaterial);
    static SecretBytes expand(QByteArrayView pseudorandomKey, std::span<const QByteArrayView> info, qsizetype length);
};
