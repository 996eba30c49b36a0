/*
 * Moves credentials between memory and the keyring as JSON, one item per connection id. load()
 * turns keyring and JSON errors into a state of its result, while save() and remove() pass keyring
 * errors through refused(), which logs them and builds the exception to throw.
 */
#include "model/CredentialStore.h"

#include "errors/JsonError.h"
#include "errors/KeychainError.h"
#include "keyring/Keyring.h"
#include "model/CredentialStoreError.h"
#include "model/KeyringReadFailure.h"
#include "text/UuidText.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcCredentials, "vellastrom.credentials")

// The keyring's status goes to the log; the user reads the keyring's own words.
CredentialStoreError refused(const KeychainError &error, bool saving)
{
    // An error without a status is reported as ioError, since CredentialStoreError needs a number.
    const int status = error.status().value_or(KeychainError::ioError);
    qCWarning(lcCredentials) << "The keyring refused to" << (saving ? "save" : "remove") << "credentials, status"
                             << status << "-" << error.detail();
    return saving ? CredentialStoreError::saving(status, error.detail())
                  : CredentialStoreError::removing(status, error.detail());
}

} // namespace

const QString CredentialStore::service = u"co.brisvel.Corvanel.api-keys"_s;

CredentialStore::CredentialStore(std::shared_ptr<Keyring> keyring, QString itemService)
    : m_keyring(std::move(keyring))
    , m_service(std::move(itemService))
{ }

QString CredentialStore::account(const QUuid &connectionID)
{
    return uuidText(connectionID);
}

QCoro::Task<StoredCredentials> CredentialStore::load(QUuid connectionID) const
{
    // Copied into the coroutine frame before the first suspension, as the store may be gone when
    // the keyring answers; nothing after the co_await may touch a member.
    const auto keyring = m_keyring;
    const QString itemService = m_service;
    StoredCredentials result;
    QByteArray secret;
    try {
        secret = co_await keyring->read(itemService, account(connectionID));
    } catch (const KeychainError &error) {
        // A missing item is no failure: the result keeps its initial state and empty credentials.
        if (error.status() != KeychainError::itemNotFound) {
            result.state = StoredCredentials::State::unreadable;
            result.unreadableReason = keyringReadFailure(error);
        }
        co_return result;
    }
    try {
        // Malformed UTF-8 turns into replacement characters first, as text read from the item.
        result.credentials = ServerCredentials::fromJson(JSONValue::parse(QString::fromUtf8(secret).toUtf8()));
        // Set only once parsing has succeeded, so contents that are not valid credentials JSON end
        // in the same state as a missing item, not as unreadable.
        result.state = StoredCredentials::State::stored;
    } catch (const JsonError &) { }
    co_return result;
}

QCoro::Task<void> CredentialStore::save(ServerCredentials credentials, QUuid connectionID) const
{
    const auto keyring = m_keyring;
    const QString itemService = m_service;
    const QByteArray secret = credentials.toJson().toJson();
    try {
        co_await keyring->write(itemService, account(connectionID), secret);
    } catch (const KeychainError &error) {
        // Only a KeychainError is translated; any other exception reaches the caller unchanged.
        throw refused(error, true);
    }
}

QCoro::Task<void> CredentialStore::remove(QUuid connectionID) const
{
    const auto keyring = m_keyring;
    const QString itemService = m_service;
    try {
        co_await keyring->remove(itemService, account(connectionID));
    } catch (const KeychainError &error) {
        throw refused(error, false);
    }
}
