/*
 * Picks the user's sentence from the error's status. The locked-or-refused and general texts also
 * carry the keyring's own detail.
 */
#include "model/KeyringReadFailure.h"

#include "errors/KeychainError.h"

using namespace Qt::StringLiterals;

namespace {

// The keyring's words in brackets; nothing when it said nothing.
QString inItsWords(const KeychainError &error)
{
    // The leading space belongs to the bracket, so an empty detail leaves no stray space before
    // the comma or full stop that follows.
    return error.detail().isEmpty() ? QString() : u" ("_s + error.detail() + u')';
}

} // namespace

QString keyringReadFailure(const KeychainError &error)
{
    // An error without a status counts as ioError, which has no case here and so ends in the
    // default text.
    switch (error.status().value_or(KeychainError::ioError)) {
    case KeychainError::userCanceled:
        return u"The keyring stayed locked: its unlock prompt was dismissed or could not be shown. Unlock the "
               u"keyring, then click Retry to read this server’s credentials."_s;
    case KeychainError::authFailed:
        return u"The keyring is locked or refused access"_s + inItsWords(error)
            + u", so this server’s credentials could not be read. Unlock the keyring, then click Retry."_s;
    case KeychainError::notAvailable:
        return u"No keyring answers, so this server’s credentials could not be read. Install and start a keyring "
               u"such as GNOME Keyring or KWallet, then click Retry."_s;
    default:
        return u"This server’s credentials could not be read from the keyring"_s + inItsWords(error)
            + u". Click Retry to read them again."_s;
    }
}
