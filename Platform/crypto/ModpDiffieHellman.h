#pragma once

#include "SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// Finite-field Diffie-Hellman in the 1024-bit group of RFC 2409 (the second Oakley group,
// generator 2), which the Secret Service's encrypted sessions use. Holds one fresh private key.
// Failures throw CryptoError.
class ModpDiffieHellman
{
public:
    // The prime's size: public values and the shared secret are this long, big-endian.
    static constexpr qsizetype size = 128;

    ModpDiffieHellman();
    ~ModpDiffieHellman();
    ModpDiffieHellman(ModpDiffieHellman &&) noexcept;
    ModpDiffieHellman &operator=(ModpDiffieHellman &&) noexcept;

    // This side's public value, `size` bytes.
    QByteArray publicValue() const;
    // The shared secret with the peer's public value (big-endian, at most `size` bytes), padded
    // to `size` bytes. Refuses a peer value outside 2 … p − 2.
    SecretBytes sharedSecret(QByteArrayView peerPublicValue) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};
