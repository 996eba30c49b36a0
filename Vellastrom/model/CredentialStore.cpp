#include "model/CredentialStore.h"

#include "errors/JsonError.h"
#include "errors/KeychainError.h"
#include "keyring/Keyring.h"
#include "model/CredentialStoreError.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

const QString CredentialStore::service = u"co.brisvel.Corvanel.api-keys"_s;

CredentialStore::CredentialStore(std::shared_ptr<Keyring> keyring)
    : m_keyring(std::move(keyring))
{ }

QString CredentialStore::account(const QUuid &connectionID)
{
    return uuidText(connectionID);
}

QCoro::Task<StoredCredentials> CredentialStore::load(QUuid connectionID) const
{
    const auto keyring = m_keyring;
    StoredCredentials result;
    QByteArray secret;
    try {
        secret = co_await keyring->read(service, account(connectionID));
    } catch (const KeychainError &error) {
        if (error.status() != KeychainError::itemNotFound)
            result.state = StoredCredentials::State::unreadable;
        co_return result;
    }
    try {
        // Malformed UTF-8 turns into replacement characters first, as text read from the item.
        result.credentials = ServerCredentials::fromJson(JSONValue::parse(QString::fromUtf8(secret).toUtf8()));
        result.state = StoredCredentials::State::stored;
    } catch (const JsonError &) { }
    co_return result;
}

QCoro::Task<void> CredentialStore::save(ServerCredentials credentials, QUuid connectionID) const
{
    const auto keyring = m_keyring;
    const QByteArray secret = credentials.toJson().toJson();
    try {
        co_await keyring->write(service, account(connectionID), secret);
    } catch (const KeychainError &error) {
        throw CredentialStoreError::saving(error.status().value_or(KeychainError::ioError));
    }
}

QCoro::Task<void> CredentialStore::remove(QUuid connectionID) const
{
    const auto keyring = m_keyring;
    try {
        co_await keyring->remove(service, account(connectionID));
    } catch (const KeychainError &error) {
        throw CredentialStoreError::removing(error.status().value_or(KeychainError::ioError));
    }
}
