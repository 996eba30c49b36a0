// Opening one encrypted push the way the notification extension does (checks, HPKE opening,
// signature verification and the payload's rules, for a typical reply notification), beside the
// floor of that work: the public-key operations alone, made with OpenSSL directly on the same
// keys and bytes. The two are measured in turns in the same run, in wall time and in processor
// time (which a loaded machine's waiting for a core leaves out). An argument sets the number of
// runs of each (2000 by default; few under callgrind); --smoke runs 100.
#include "PushTestSender.h"
#include "Smoke.h"

#include "companion/PushDecryptionIdentity.h"
#include "crypto/X25519PrivateKey.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <time.h>

#include <openssl/evp.h>

namespace {

// The X25519 key of the device made from its raw bytes, its agreement with the sender's
// ephemeral key, and the Ed25519 verification of the signed bytes: what no opening can skip.
bool floorOpen(QByteArrayView agreementKey, QByteArrayView enc, QByteArrayView signingKey, QByteArrayView signature,
    QByteArrayView signedBytes)
{
    const auto bytes = [](QByteArrayView view) { return reinterpret_cast<const unsigned char *>(view.data()); };
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(agreementKey), 32);
    EVP_PKEY *peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(enc), 32);
    EVP_PKEY_CTX *derivation = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    unsigned char secret[32];
    size_t secretLength = sizeof secret;
    bool ok = EVP_PKEY_derive_init(derivation) == 1 && EVP_PKEY_derive_set_peer(derivation, peer) == 1
        && EVP_PKEY_derive(derivation, secret, &secretLength) == 1;
    EVP_PKEY_CTX_free(derivation);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(key);
    EVP_PKEY *verifier = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(signingKey), 32);
    EVP_MD_CTX *verification = EVP_MD_CTX_new();
    ok = ok && EVP_DigestVerifyInit_ex(verification, nullptr, nullptr, nullptr, nullptr, verifier, nullptr) == 1
        && EVP_DigestVerify(
               verification, bytes(signature), size_t(signature.size()), bytes(signedBytes), size_t(signedBytes.size()))
            == 1;
    EVP_MD_CTX_free(verification);
    EVP_PKEY_free(verifier);
    return ok;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double wallMicroseconds()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This thread's processor time: on a shared, loaded machine it leaves out the time the thread
// waited for a core.
double processorMicroseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
}

// The median times of ours and the floor in each turn, and their ratio.
struct Turns
{
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> ratios;

    // Runs one turn, alternating which of the two opens first.
    template <typename Clock, typename Ours, typename Floor>
    void add(int runs, Clock clock, Ours openOurs, Floor openFloor)
    {
        std::vector<double> oursTimes;
        std::vector<double> floorTimes;
        const auto time = [&](const auto &open, std::vector<double> &times) {
            const double start = clock();
            open();
            times.push_back(clock() - start);
        };
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                time(openOurs, oursTimes);
                time(openFloor, floorTimes);
            } else {
                time(openFloor, floorTimes);
                time(openOurs, oursTimes);
            }
        }
        ours.push_back(median(oursTimes));
        floor.push_back(median(floorTimes));
        ratios.push_back(ours.back() / floor.back());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = smokeRun(argc, argv) ? 100 : argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const PushTestSender sender;
    const SecretBytes agreementKey = X25519PrivateKey::generate().rawRepresentation();
    const PushDecryptionIdentity identity(
        agreementKey.view().toByteArray(), sender.signingPublicKey(), QUuid::createUuid(), QUuid::createUuid());
    const QString eventID = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    const EncryptedPushEnvelope::Payload payload{
        PushDestination{1, identity.serverID(), identity.deviceID(), QStringLiteral("research-bot"),
            QStringLiteral("8c0f6a3e-5d1b-4f7a-9e2c-1b7d3a9f0e42"), eventID, QStringLiteral("reply_ready")},
        PushNotificationPreview{QStringLiteral("Research bot"),
            QStringLiteral("The quarterly report is ready: revenue grew 12% while costs stayed "
                           "flat. Three follow-ups need your review.")},
        seconds - 2, seconds + 900};
    const QByteArray payloadText = payload.toJson().toJson();
    const EncryptedPushEnvelope envelope = sender.envelope(identity, eventID, payloadText);
    std::printf("envelope ciphertext: %lld bytes\n", static_cast<long long>(envelope.ciphertext.size()));

    const QByteArray signedBytes = PushDecryptionIdentity::context(identity.keyID(), eventID) + payloadText;
    const QByteArray signature = sender.signingKey().signature(signedBytes);
    const QByteArray signingKey = sender.signingPublicKey();
    const QByteArrayView enc = QByteArrayView(envelope.ciphertext).first(32);
    if (identity.openNotification(envelope, now).destination != payload.destination)
        qFatal("the envelope does not open");
    if (!floorOpen(agreementKey.view(), enc, signingKey, signature, signedBytes))
        qFatal("the floor does not verify");

    // Turns of a hundred runs each (fewer when fewer are asked for); within a turn ours and the
    // floor open in alternation, one at a time, so that both meet the same load. A first turn
    // warms the caches and is left out. The ratio is the median of the turns' ratios.
    const auto openOurs = [&] { (void)identity.openNotification(envelope, now); };
    const auto openFloor = [&] { (void)floorOpen(agreementKey.view(), enc, signingKey, signature, signedBytes); };
    const int turnRuns = std::clamp(runs, 1, 100);
    const int turns = std::max(1, runs / turnRuns);
    Turns wall;
    Turns processor;
    Turns warmUp;
    warmUp.add(turnRuns, wallMicroseconds, openOurs, openFloor);
    for (int turn = 0; turn < turns; ++turn) {
        wall.add(turnRuns, wallMicroseconds, openOurs, openFloor);
        processor.add(turnRuns, processorMicroseconds, openOurs, openFloor);
    }
    const auto [fewestRatio, mostRatio] = std::minmax_element(wall.ratios.begin(), wall.ratios.end());
    std::printf("%d turns of %d opens each, after one of warming up\n", turns, turnRuns);
    std::printf("%-48s %14s %14s\n", "", "processor µs", "wall µs");
    std::printf(
        "%-48s %14.1f %14.1f\n", "PushDecryptionIdentity::openNotification", median(processor.ours), median(wall.ours));
    std::printf("%-48s %14.1f %14.1f\n", "floor: X25519 key + agreement + Ed25519 verify", median(processor.floor),
        median(wall.floor));
    std::printf("ratio (ours / floor), median of the turns' ratios: %.3f (processor), %.3f (wall); "
                "wall ratios of the turns from %.3f to %.3f\n",
        median(processor.ratios), median(wall.ratios), *fewestRatio, *mostRatio);
    return 0;
}
