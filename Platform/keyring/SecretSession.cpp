/*
 * Derives an AES key from a key agreement and encrypts and decrypts secrets with it. agree() has
 * to come first: seal() and open() throw while the key is empty.
 */
#include "SecretSession.h"

#include "crypto/AesCbc.h"
#include "crypto/Hkdf.h"
#include "crypto/SecureRandom.h"
#include "errors/CryptoError.h"

SecretSession::SecretSession() = default;

void SecretSession::agree(QByteArrayView servicePublicValue)
{
    m_key = Hkdf::deriveKey(m_agreement.sharedSecret(servicePublicValue).view(), {}, {}, AesCbc::keySize);
}

SecretSession::Sealed SecretSession::seal(QByteArrayView secret) const
{
    if (m_key.isEmpty())
        throw CryptoError(QStringLiteral("sealing a secret before the session is open"));
    // CBC needs an unpredictable vector for each message; it travels beside the ciphertext because
    // open() cannot decrypt without it.
    Sealed sealed{SecureRandom::bytes(AesCbc::blockSize), {}};
    sealed.value = AesCbc::encrypt(m_key.view(), sealed.parameters, secret);
    return sealed;
}

SecretBytes SecretSession::open(const Sealed &sealed) const
{
    if (m_key.isEmpty())
        throw CryptoError(QStringLiteral("opening a secret before the session is open"));
    return AesCbc::decrypt(m_key.view(), sealed.parameters, sealed.value);
}
