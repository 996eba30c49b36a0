/*
 * Generates a private key in a fixed group, exports its public value at a fixed length and
 * combines the private key with a peer's value. Both kinds of key start in groupKey: construction
 * asks it for the bare parameters and generates from them, while the agreement asks it for a key
 * carrying the peer's number. That number is range-checked before a key is built from it.
 */
#include "ModpDiffieHellman.h"

#include "OpenSslSupport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace {

// Wipes the number's memory before releasing it.
struct BigNumberFree
{
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
using BigNumber = std::unique_ptr<BIGNUM, BigNumberFree>;

struct ParamsFree
{
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
    void operator()(OSSL_PARAM_BLD *builder) const { OSSL_PARAM_BLD_free(builder); }
};
using Params = std::unique_ptr<OSSL_PARAM, ParamsFree>;
using ParamsBuilder = std::unique_ptr<OSSL_PARAM_BLD, ParamsFree>;

const char *const operation = "Diffie-Hellman key agreement";

// Passing null makes OpenSSL allocate a new number, so each call returns a copy that the caller
// owns.
BigNumber prime()
{
    BigNumber p(BN_get_rfc2409_prime_1024(nullptr));
    if (!p)
        openssl::fail(operation);
    return p;
}

// A key of the group: the domain alone, or with the public value when one is given.
openssl::PKey groupKey(const BIGNUM *publicValue)
{
    const BigNumber p = prime();
    BigNumber g(BN_new());
    ParamsBuilder builder(OSSL_PARAM_BLD_new());
    // The builder refers to the pushed numbers until the parameters are built, so p, g and the
    // public value must stay alive until then.
    if (!g || !builder || BN_set_word(g.get(), 2) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p.get()) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g.get()) != 1
        || (publicValue && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue) != 1))
        openssl::fail(operation);
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const openssl::PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *key = nullptr;
    // The selection must match what was pushed: asking for a public key needs the public value,
    // and the bare domain is imported as parameters only.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(
               context.get(), &key, publicValue ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS, params.get())
            != 1)
        openssl::fail(operation);
    return openssl::PKey(key);
}

} // namespace

// Completed here, so the header needs only the forward declaration; the destructor and moves are
// defaulted below it because unique_ptr needs the full type to delete it.
struct ModpDiffieHellman::Key
{
    openssl::PKey key;
};

ModpDiffieHellman::ModpDiffieHellman()
    : m_key(std::make_unique<Key>())
{
    // Needed only as the template for generation; the generated key carries the group parameters
    // itself.
    const openssl::PKey domain = groupKey(nullptr);
    const openssl::PKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, domain.get(), nullptr));
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_generate(context.get(), &key) != 1)
        openssl::fail(operation);
    m_key->key.reset(key);
}

ModpDiffieHellman::~ModpDiffieHellman() = default;
ModpDiffieHellman::ModpDiffieHellman(ModpDiffieHellman &&) noexcept = default;
ModpDiffieHellman &ModpDiffieHellman::operator=(ModpDiffieHellman &&) noexcept = default;

QByteArray ModpDiffieHellman::publicValue() const
{
    // Starting from null makes OpenSSL allocate the number, which then has to be freed here.
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(m_key->key.get(), OSSL_PKEY_PARAM_PUB_KEY, &raw) != 1)
        openssl::fail(operation);
    const BigNumber value(raw);
    QByteArray bytes(size, '\0');
    // Pads on the left: a value that fits in 127 bytes gets one leading zero byte, so the result
    // stays 128 bytes long.
    if (BN_bn2binpad(value.get(), reinterpret_cast<unsigned char *>(bytes.data()), int(size)) != int(size))
        openssl::fail(operation);
    return bytes;
}

SecretBytes ModpDiffieHellman::sharedSecret(QByteArrayView peerPublicValue) const
{
    if (peerPublicValue.isEmpty() || peerPublicValue.size() > size)
        openssl::fail(operation);
    const BigNumber peer(BN_bin2bn(openssl::input(peerPublicValue), int(peerPublicValue.size()), nullptr));
    if (!peer)
        openssl::fail(operation);
    // 1 and p − 1 (and anything outside the group) would give a secret an observer knows.
    const BigNumber p = prime();
    BigNumber largest(BN_dup(p.get()));
    // Zero fails the first comparison, and p or anything larger fails the second.
    if (!largest || BN_sub_word(largest.get(), 1) != 1 || BN_cmp(peer.get(), BN_value_one()) <= 0
        || BN_cmp(peer.get(), largest.get()) >= 0)
        openssl::fail(operation);
    const openssl::PKey peerKey = groupKey(peer.get());
    const openssl::PKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key->key.get(), nullptr));
    size_t length = size;
    SecretBytes secret = SecretBytes::zeroed(size);
    // Without padding, OpenSSL drops leading zero bytes, so about one secret in 256 would be
    // shorter than 128 bytes and fail the length check.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(context.get(), 1) != 1
        || EVP_PKEY_derive_set_peer(context.get(), peerKey.get()) != 1
        || EVP_PKEY_derive(context.get(), secret.writableBytes(), &length) != 1 || length != size_t(size))
        openssl::fail(operation);
    return secret;
}
