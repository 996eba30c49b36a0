#include "Hkdf.h"

#include "OpenSslSupport.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace {

OSSL_PARAM octets(const char *name, QByteArrayView bytes)
{
    return OSSL_PARAM_construct_octet_string(
        name, const_cast<unsigned char *>(openssl::input(bytes)), size_t(bytes.size()));
}

// OpenSSL fails without an error when an empty salt or info is passed as a parameter, so an empty
// one is left out, which means the same.
SecretBytes derive(
    int mode, QByteArrayView key, QByteArrayView salt, QByteArrayView info, qsizetype length, const char *operation)
{
    if (length <= 0 || length > Hkdf::maximumLength)
        openssl::fail(operation);
    const openssl::KdfContext context(EVP_KDF_CTX_new(openssl::hkdf()));
    if (!context)
        openssl::fail(operation);
    char digest[] = "SHA256";
    OSSL_PARAM params[6];
    OSSL_PARAM *param = params;
    *param++ = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    *param++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *param++ = octets(OSSL_KDF_PARAM_KEY, key);
    if (!salt.isEmpty())
        *param++ = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.isEmpty())
        *param++ = octets(OSSL_KDF_PARAM_INFO, info);
    *param = OSSL_PARAM_construct_end();
    SecretBytes out = SecretBytes::zeroed(length);
    if (EVP_KDF_derive(context.get(), out.writableBytes(), size_t(length), params) != 1)
        openssl::fail(operation);
    return out;
}

} // namespace

SecretBytes Hkdf::extract(QByteArrayView salt, QByteArrayView inputKeyMaterial)
{
    return derive(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, inputKeyMaterial, salt, {}, 32, "HKDF-Extract");
}

SecretBytes Hkdf::expand(QByteArrayView pseudorandomKey, QByteArrayView info, qsizetype length)
{
    if (pseudorandomKey.size() < 32)
        openssl::fail("HKDF-Expand");
    return derive(EVP_KDF_HKDF_MODE_EXPAND_ONLY, pseudorandomKey, {}, info, length, "HKDF-Expand");
}

SecretBytes Hkdf::deriveKey(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    return expand(extract(salt, inputKeyMaterial).view(), info, length);
}
