/*
 * Allocates a zero-filled buffer and has RAND_bytes overwrite it, in a plain or a self-wiping
 * container.
 */
#include "SecureRandom.h"

#include "OpenSslSupport.h"

#include <openssl/rand.h>

#include <limits>

namespace {

void fill(unsigned char *out, qsizetype count)
{
    // RAND_bytes takes an int, so a larger count fails here; 0 succeeds without a call.
    if (count < 0 || count > std::numeric_limits<int>::max() || (count > 0 && RAND_bytes(out, int(count)) != 1))
        openssl::fail("reading secure random bytes");
}

} // namespace

QByteArray SecureRandom::bytes(qsizetype count)
{
    QByteArray out(qMax(count, qsizetype(0)), '\0');
    fill(reinterpret_cast<unsigned char *>(out.data()), count);
    return out;
}

SecretBytes SecureRandom::secretBytes(qsizetype count)
{
    SecretBytes out = SecretBytes::zeroed(qMax(count, qsizetype(0)));
    fill(out.writableBytes(), count);
    return out;
}
