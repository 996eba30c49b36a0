/*
 * Encrypts and authenticates whole messages with AES-GCM through OpenSSL's EVP interface. start()
 * sets the key and nonce and feeds in the additional data, process() handles the text, and Final
 * completes the tag in seal() or checks it in open(). A sealed message is the ciphertext followed
 * directly by the tag. The nonce and additional data are not part of it, so the caller must supply
 * the same ones to open it. A nonce must not be used twice with one key.
 */
#include "AesGcm.h"

#include "OpenSslSupport.h"

#include <openssl/evp.h>

#include <limits>

namespace {

// Leaves room for the tag, so that text and tag together still fit the int lengths EVP takes.
constexpr qsizetype largestInput = std::numeric_limits<int>::max() - AesGcm::tagSize;

openssl::CipherContext start(
    bool encrypt, QByteArrayView key, QByteArrayView nonce, QByteArrayView additionalData, const char *operation)
{
    if (nonce.size() != AesGcm::nonceSize || additionalData.size() > largestInput)
        openssl::fail(operation);
    openssl::CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // A null output pointer marks the bytes as additional data, which is authenticated but not
    // encrypted. It has to follow the key and nonce and precede the text.
    if (!context
        || EVP_CipherInit_ex2(context.get(), openssl::aesGcm(key.size()), openssl::input(key), openssl::input(nonce),
               encrypt ? 1 : 0, nullptr)
            != 1
        || (!additionalData.isEmpty()
            && EVP_CipherUpdate(
                   context.get(), nullptr, &length, openssl::input(additionalData), int(additionalData.size()))
                != 1))
        openssl::fail(operation);
    return context;
}

// Runs the cipher over the input into out and returns how many bytes it wrote.
int process(EVP_CIPHER_CTX *context, QByteArrayView in, QByteArray &out, const char *operation)
{
    int length = 0;
    if (!in.isEmpty()
        && EVP_CipherUpdate(
               context, reinterpret_cast<unsigned char *>(out.data()), &length, openssl::input(in), int(in.size()))
            != 1)
        openssl::fail(operation);
    return length;
}

} // namespace

QByteArray AesGcm::seal(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView additionalData)
{
    const char *operation = "AES-GCM sealing";
    if (plaintext.size() > largestInput)
        openssl::fail(operation);
    const auto context = start(true, key, nonce, additionalData, operation);
    QByteArray out(plaintext.size() + tagSize, '\0');
    int written = process(context.get(), plaintext, out, operation);
    int finalLength = 0;
    // The tag can be fetched only after Final. GCM adds no padding, so 5 bytes of plaintext give 5
    // of ciphertext, and the tag starts at offset 5.
    if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &finalLength) != 1
        || written + finalLength != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out.data() + plaintext.size()) != 1)
        openssl::fail(operation);
    return out;
}

QByteArray AesGcm::open(
    QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag, QByteArrayView additionalData)
{
    const char *operation = "AES-GCM opening";
    // Input of exactly tagSize bytes is valid: it is an empty message whose tag still covers the
    // additional data.
    if (ciphertextAndTag.size() < tagSize || ciphertextAndTag.size() > largestInput)
        openssl::fail(operation);
    const QByteArrayView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - tagSize);
    // Copied because the control call takes a non-const pointer.
    QByteArray tag = ciphertextAndTag.last(tagSize).toByteArray();
    const auto context = start(false, key, nonce, additionalData, operation);
    QByteArray out(ciphertext.size(), '\0');
    int written = process(context.get(), ciphertext, out, operation);
    int finalLength = 0;
    // The expected tag must be set before Final, which compares it with the computed one. Until
    // that succeeds, the bytes in out are unverified, so a mismatch fails here and they are not
    // returned.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) != 1
        || EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &finalLength)
            != 1)
        openssl::fail(operation);
    return out;
}
