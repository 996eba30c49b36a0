/*
 * Builds push errors whose text is fixed by their kind, except that the keychain text includes the
 * status number. Both ways of making one end in the private constructor, which sets text, kind and
 * status together.
 */
#include "PushEncryptionError.h"

namespace {

QString encryptionText(PushEncryptionError::Kind kind, qint32 status)
{
    using enum PushEncryptionError::Kind;
    switch (kind) {
    case keychain:
        return QStringLiteral("The notification encryption key is unavailable (%1).").arg(status);
    case invalidNotification:
        return QStringLiteral("This notification could not be verified or decrypted.");
    case identityChanged:
        return QStringLiteral(
            "The Voderi notification identity changed. Turn notifications off and on to pair its new key.");
    }
    return {};
}

} // namespace

// Passes status 0, so a keychain error made this way would read "(0)" and lose the real status.
PushEncryptionError::PushEncryptionError(Kind kind)
    : PushEncryptionError(kind, 0)
{ }

PushEncryptionError::PushEncryptionError(Kind kind, qint32 status)
    : Error(encryptionText(kind, status))
    , m_kind(kind)
    , m_status(status)
{ }

PushEncryptionError PushEncryptionError::keychain(qint32 status)
{
    return PushEncryptionError(Kind::keychain, status);
}
