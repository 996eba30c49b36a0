/*
 * Builds the user's message from a fixed action and the keyring's words.
 */
#include "model/CredentialStoreError.h"

using namespace Qt::StringLiterals;

namespace {

QString withoutFullStop(QString text)
{
    text = text.trimmed();
    // Drops every closing stop, as the message adds its own after the bracket: "Denied.." becomes
    // "(Denied).".
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

// The base class is initialised first, so it reads reason before m_reason moves from it.
CredentialStoreError::CredentialStoreError(const QString &action, int status, QString reason)
    : Error(reason.isEmpty() ? action + u'.' : action + u" ("_s + reason + u")."_s)
    , m_status(status)
    , m_reason(std::move(reason))
{ }

CredentialStoreError CredentialStoreError::saving(int status, QString reason)
{
    return CredentialStoreError(u"Could not save your credentials in the keyring"_s, status, withoutFullStop(reason));
}

CredentialStoreError CredentialStoreError::removing(int status, QString reason)
{
    return CredentialStoreError(
        u"Could not remove your credentials from the keyring"_s, status, withoutFullStop(reason));
}
