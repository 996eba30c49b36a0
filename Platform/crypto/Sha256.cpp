/*
 * Hashes a whole buffer with one EVP_Digest call, treating any length other than 32 as failure;
 * the hexadecimal form is built from that digest, giving 64 characters.
 */
#include "Sha256.h"

#include "OpenSslSupport.h"

#include <openssl/evp.h>

QByteArray Sha256::digest(QByteArrayView bytes)
{
    QByteArray out(digestSize, '\0');
    unsigned int length = 0;
    if (EVP_Digest(openssl::input(bytes), size_t(bytes.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
            openssl::sha256(), nullptr)
            != 1
        || length != digestSize)
        openssl::fail("SHA-256");
    return out;
}

QString Sha256::hexDigest(QByteArrayView bytes)
{
    return QString::fromLatin1(digest(bytes).toHex());
}
