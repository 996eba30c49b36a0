// Opening one encrypted push the way the notification extension does: checks, HPKE opening,
// signature verification and the payload's rules, for a typical reply notification.
#include "BenchTiming.h"
#include "PushTestSender.h"

#include "companion/PushDecryptionIdentity.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const PushTestSender sender;
    const PushDecryptionIdentity identity(
        std::nullopt, sender.signingPublicKey(), QUuid::createUuid(), QUuid::createUuid());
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
    const EncryptedPushEnvelope envelope = sender.envelope(identity, eventID, payload.toJson().toJson());
    std::printf("envelope ciphertext: %lld bytes\n", static_cast<long long>(envelope.ciphertext.size()));

    if (identity.openNotification(envelope, now).destination != payload.destination)
        qFatal("the envelope does not open");
    const double median = medianMicroseconds(2001, [&] { (void)identity.openNotification(envelope, now); });
    report("PushDecryptionIdentity::openNotification", median);
    return 0;
}
