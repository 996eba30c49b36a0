// Opening one encrypted push the way the notification extension does (checks, HPKE opening,
// signature verification and the payload's rules, for a typical reply notification), beside the
// floor of that work: the public-key operations alone, made with OpenSSL directly on the same
// keys and bytes. The two are measured in turns in the same run, in wall time and in processor
// time (which a loaded machine's waiting for a core leaves out). An argument sets the number of
// runs of each (2001 by default; few under callgrind).
#include "BenchTiming.h"
#include "PushTestSender.h"

#include "companion/PushDecryptionIdentity.h"
#include "crypto/X25519PrivateKey.h"

#include <QCoreApplication>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 2001;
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

    // Turns of a hundred runs each, so that both see the same load.
    const auto openOurs = [&] { (void)identity.openNotification(envelope, now); };
    const auto openFloor = [&] { (void)floorOpen(agreementKey.view(), enc, signingKey, signature, signedBytes); };
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> oursProcessor;
    std::vector<double> floorProcessor;
    for (int done = 0; done < runs; done += 100) {
        const int turn = std::min(100, runs - done);
        ours.push_back(medianMicroseconds(turn, openOurs));
        floor.push_back(medianMicroseconds(turn, openFloor));
        oursProcessor.push_back(medianThreadMicroseconds(turn, openOurs));
        floorProcessor.push_back(medianThreadMicroseconds(turn, openFloor));
    }
    const auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    std::printf("%-48s %14s %14s\n", "", "processor µs", "wall µs");
    std::printf(
        "%-48s %14.1f %14.1f\n", "PushDecryptionIdentity::openNotification", median(oursProcessor), median(ours));
    std::printf("%-48s %14.1f %14.1f\n", "floor: X25519 key + agreement + Ed25519 verify", median(floorProcessor),
        median(floor));
    std::printf("ratio (ours / floor): %.3f (processor), %.3f (wall)\n", median(oursProcessor) / median(floorProcessor),
        median(ours) / median(floor));
    return 0;
}
