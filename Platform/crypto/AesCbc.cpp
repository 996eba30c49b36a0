/*
 * Encrypts and decrypts whole buffers through OpenSSL's EVP interface. Both directions check sizes
 * and set up a context in startCbc(), then let runCbc() write into a buffer one block larger than
 * the input. The buffer is finally cut to the length the cipher reports, since padding makes it
 * differ from the input's.
 */
#include "AesCbc.h"

#include "OpenSslSupport.h"

#include <openssl/evp.h>

#include <limits>

namespace {

// EVP lengths are int, and the output may be one block longer than the input, so that block is
// kept free below the int limit.
constexpr qsizetype largestCbcInput = std::numeric_limits<int>::max() - AesCbc::blockSize;

openssl::CipherContext startCbc(
    bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView input, const char *operation)
{
    if (key.size() != AesCbc::keySize || iv.size() != AesCbc::blockSize || input.size() > largestCbcInput)
        openssl::fail(operation);
    openssl::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context
        || EVP_CipherInit_ex2(
               context.get(), EVP_aes_128_cbc(), openssl::input(key), openssl::input(iv), encrypt ? 1 : 0, nullptr)
            != 1)
        openssl::fail(operation);
    return context;
}

// Runs the cipher over the whole input into out (which has room for one more block) and returns
// the number of bytes written.
qsizetype runCbc(EVP_CIPHER_CTX *context, QByteArrayView in, unsigned char *out, const char *operation)
{
    int length = 0;
    int finalLength = 0;
    // Update holds back an incomplete block when encrypting and the last full block when
    // decrypting; Final then adds or checks the padding. Empty input goes straight to Final, which
    // yields one padding block when encrypting and fails when decrypting.
    if ((!in.isEmpty() && EVP_CipherUpdate(context, out, &length, openssl::input(in), int(in.size())) != 1)
        || EVP_CipherFinal_ex(context, out + length, &finalLength) != 1)
        openssl::fail(operation);
    return qsizetype(length) + finalLength;
}

} // namespace

QByteArray AesCbc::encrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext)
{
    const char *operation = "AES-CBC encryption";
    const auto context = startCbc(true, key, iv, plaintext, operation);
    // Padding is always added: 20 bytes become 32 in a 36-byte buffer, and 16 bytes become 32 in a
    // 32-byte one.
    QByteArray out(plaintext.size() + blockSize, '\0');
    out.truncate(runCbc(context.get(), plaintext, reinterpret_cast<unsigned char *>(out.data()), operation));
    return out;
}

SecretBytes AesCbc::decrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext)
{
    const char *operation = "AES-CBC decryption";
    const auto context = startCbc(false, key, iv, ciphertext, operation);
    // For 32 bytes that hold 20 of plaintext, Update writes 16 and Final 4, so the 48-byte buffer
    // is cut to 20.
    SecretBytes out = SecretBytes::zeroed(ciphertext.size() + blockSize);
    out.truncate(runCbc(context.get(), ciphertext, out.writableBytes(), operation));
    return out;
}
