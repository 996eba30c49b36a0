#include "model/CredentialStoreError.h"

using namespace Qt::StringLiterals;

CredentialStoreError::CredentialStoreError(QString message, int status)
    : Error(std::move(message))
    , m_status(status)
{ }

CredentialStoreError CredentialStoreError::saving(int status)
{
    return CredentialStoreError(
        u"Could not save your credentials in the keyring ("_s + QString::number(status) + u")."_s, status);
}

CredentialStoreError CredentialStoreError::removing(int status)
{
    return CredentialStoreError(
        u"Could not remove your credentials from the keyring ("_s + QString::number(status) + u")."_s, status);
}
