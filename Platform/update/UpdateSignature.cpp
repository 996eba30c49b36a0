#include "UpdateSignature.h"

#include "crypto/Ed25519PublicKey.h"
#include "errors/CryptoError.h"

#include <QFile>
#include <QScopeGuard>

#include <openssl/crypto.h>

bool hasValidUpdateSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey)
{
    // Runs on a pool thread that outlives the call and may sit idle until the process ends, after
    // OpenSSL's exit handler has dropped its thread-local key: give this thread's state back now.
    const auto releaseThreadState = qScopeGuard([] { OPENSSL_thread_stop(); });
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !bytes)
        return false;
    try {
        const auto key = Ed25519PublicKey::fromRawRepresentation(publicKey);
        return key.isValidSignature(signature, QByteArrayView(bytes, size));
    } catch (const CryptoError &) {
        return false;
    }
}
