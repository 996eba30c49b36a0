#pragma once

#include "RelayEnrollmentChallenge.h"

#include "crypto/SecretBytes.h"
#include "model/JSONValue.h"

#include <QDateTime>
#include <QMap>
#include <QUuid>

// The device's long-lived identity with the managed push relay: an Ed25519 key that signs every
// relay request and names the device's owner, and an X25519 key that opens the relay's enrollment
// challenges. A plain value; the private keys are wiped when the last copy goes.
class RelayDeviceIdentity
{
public:
    // A new identity with two freshly generated keys.
    RelayDeviceIdentity();
    // Throws CryptoError unless the bytes are a raw 32-byte Ed25519 and X25519 private key.
    RelayDeviceIdentity(QByteArrayView signingPrivateKey, QByteArrayView agreementPrivateKey);

    // Stored record: "signingPrivateKey" and "agreementPrivateKey" (base64), both required; only
    // the types are checked. Throws JsonError. It holds the private keys: keyring only.
    static RelayDeviceIdentity fromJson(const JSONValue &json);
    JSONValue toJson() const;

    const SecretBytes &signingPrivateKey() const { return m_signingPrivateKey; }
    const SecretBytes &agreementPrivateKey() const { return m_agreementPrivateKey; }

    // The raw 32-byte public keys. Throw CryptoError for an unusable private key.
    QByteArray signingPublicKey() const;
    QByteArray agreementPublicKey() const;
    // Lower-case hexadecimal SHA-256 of the signing public key (64 characters): how the relay
    // names this device's owner. Throws CryptoError for an unusable signing key.
    QString ownerID() const;

    // The four headers that sign one relay request: "X-Vellastrom-Key", "X-Vellastrom-Time",
    // "X-Vellastrom-Request" and "X-Vellastrom-Signature". Throws CryptoError for an unusable
    // signing key.
    QMap<QString, QString> headers(
        QStringView method, QStringView path, QByteArrayView body, const QDateTime &now, QUuid requestID) const;

    // Opens an enrollment challenge and returns its proof text. Throws ManagedRelayError
    // (invalidResponse) for every refusal, and passes CryptoError and JsonError through.
    QString open(const RelayEnrollmentChallenge &challenge, const QDateTime &now) const;

private:
    RelayDeviceIdentity(SecretBytes signingPrivateKey, SecretBytes agreementPrivateKey);

    SecretBytes m_signingPrivateKey;
    SecretBytes m_agreementPrivateKey;
};
