/*
 * Keeps push identities and the last notification outcome as keyring items told apart by a service
 * attribute, an access group and an account attribute. An identity's account is its key id, which
 * lets a push find its identity with one search, while work on a connection has to list all
 * identities and compare the parsed records. The outcome has one fixed account instead. Each
 * operation builds its attributes through baseAttributes(), so an unusable access group stops it
 * before the keyring is asked. Keyring errors are turned into push errors on the identity paths,
 * but the outcome paths drop them.
 */
#include "identity/PushIdentityStore.h"

#include "identity/PushKeyringSettings.h"

#include "companion/PushEncryptionError.h"
#include "errors/CancelledError.h"
#include "errors/Error.h"
#include "errors/JsonError.h"
#include "errors/KeychainError.h"
#include "keyring/SecretServiceItems.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 unusableAccessGroup = -34018;
constexpr qsizetype keyIDLength = 64;

const QString serviceAttribute = u"service"_s;
const QString accountAttribute = u"account"_s;
const QString groupAttribute = u"access-group"_s;

[[noreturn]] void refuse()
{
    throw PushEncryptionError(PushEncryptionError::Kind::invalidNotification);
}

// An error that carries no status is reported as notAvailable, so callers find a status in every
// keychain failure made here.
PushEncryptionError keychainFailure(const KeychainError &error)
{
    return PushEncryptionError::keychain(error.status().value_or(KeychainError::notAvailable));
}

} // namespace

PushIdentityStore::PushIdentityStore(std::shared_ptr<SecretItems> keyring, QString accessGroup)
    : m_keyring(std::move(keyring))
    , m_accessGroup(std::move(accessGroup))
{ }

std::shared_ptr<PushIdentityStore> PushIdentityStore::standard()
{
    return std::make_shared<PushIdentityStore>(
        std::make_shared<SecretServiceItems>(), QString::fromUtf8(PushKeyringSettings::accessGroup));
}

SecretAttributes PushIdentityStore::baseAttributes(const char *service) const
{
    // Both tests are needed: "$(PREFIX).push" has the right ending but still holds a variable, and
    // an empty group fails on the ending.
    if (m_accessGroup.contains(u"$("_s) || !m_accessGroup.endsWith(u".push"_s))
        throw PushEncryptionError::keychain(unusableAccessGroup);
    return {{serviceAttribute, QString::fromLatin1(service)}, {groupAttribute, m_accessGroup}};
}

QCoro::Task<PushIdentityStore::Records> PushIdentityStore::records(CancellationToken token)
{
    const SecretAttributes query = baseAttributes(identityService);
    QList<SecretItem> items;
    try {
        items = co_await m_keyring->search(query, token);
    } catch (const KeychainError &error) {
        throw keychainFailure(error);
    }
    Records found;
    for (const SecretItem &item : std::as_const(items)) {
        try {
            // Parsing and the key check both happen before the append, so found.records holds only
            // records whose key id can be computed. removeIdentities() relies on that when it
            // calls keyID() again.
            PushIdentityRecord record = PushIdentityRecord::fromJson(JSONValue::parse(item.secret));
            // A stored key that is not a usable X25519 key opens nothing either.
            record.identity.keyID();
            found.records.append(std::move(record));
        } catch (const CancelledError &) {
            // A cancellation has to end the listing; it must not be noted as a damaged item.
            throw;
        } catch (const Error &error) {
            // One damaged item must not take every server's notifications with it.
            found.unreadable.append({item.attributes.value(accountAttribute), error.message()});
        }
    }
    co_return found;
}

QCoro::Task<PushDecryptionIdentity> PushIdentityStore::identity(
    CompanionCapabilities capabilities, QUuid connectionID, QUuid deviceID, CancellationToken token)
{
    // Checked before the keyring is read, so a companion without this scheme or a signing key gets
    // no identity, not even one stored earlier. It also makes the later dereferences of
    // pushSigningKey valid.
    if (capabilities.pushEncryption != QString(PushDecryptionIdentity::algorithm) || !capabilities.pushSigningKey)
        refuse();
    const Records stored = co_await records(token);
    for (const PushIdentityRecord &record : stored.records) {
        if (record.connectionID != connectionID)
            continue;
        const PushDecryptionIdentity &identity = record.identity;
        // The first record with this connection id decides. One differing field is enough to
        // refuse, and the throw comes before any create, so a changed server or signing key never
        // quietly gets a new identity.
        if (record.accountID != capabilities.accountID || identity.serverID() != capabilities.serverID
            || identity.deviceID() != deviceID || identity.signingKey() != *capabilities.pushSigningKey)
            throw PushEncryptionError(PushEncryptionError::Kind::identityChanged);
        PushDecryptionIdentity found = identity;
        co_return found;
    }
    const PushDecryptionIdentity created(std::nullopt, *capabilities.pushSigningKey, capabilities.serverID, deviceID);
    const PushIdentityRecord record{connectionID, capabilities.accountID, created};
    SecretAttributes attributes = baseAttributes(identityService);
    // The key id is the account because openNotification() searches by it; an item stored under
    // another account would not be found for its pushes.
    attributes.insert(accountAttribute, created.keyID());
    try {
        // The first toJson() builds the JSON value and the second turns it into the bytes stored
        // as the secret.
        co_await m_keyring->create(
            u"Vellastrom notification key"_s, attributes, record.toJson().toJson(), false, token);
    } catch (const KeychainError &error) {
        throw keychainFailure(error);
    }
    co_return created;
}

QCoro::Task<DecryptedPushNotification> PushIdentityStore::openNotification(JSONValue userInfo, CancellationToken token)
{
    if (!userInfo.isObject())
        refuse();
    const JSONValue &carried = userInfo[QLatin1String(envelopeKey)];
    if (!carried.isObject() && !carried.isArray())
        refuse();
    QByteArray serialised;
    try {
        // The limit applies to the envelope as serialised here, not to the bytes that arrived:
        // 3599 bytes pass and 3600 are refused. The envelope is then parsed from these same bytes,
        // so what was measured is what is read.
        serialised = carried.toJson();
    } catch (const JsonError &) {
        refuse();
    }
    if (serialised.size() >= envelopeSizeLimit)
        refuse();
    EncryptedPushEnvelope envelope;
    try {
        envelope = EncryptedPushEnvelope::fromJson(JSONValue::parse(serialised));
    } catch (const JsonError &) {
        refuse();
    }
    // Only the length is tested here. It keeps an empty or cut-off key id from becoming a keyring
    // query.
    if (envelope.keyID.size() != keyIDLength)
        refuse();
    SecretAttributes query = baseAttributes(identityService);
    query.insert(accountAttribute, envelope.keyID);
    QList<SecretItem> found;
    try {
        found = co_await m_keyring->search(query, token);
    } catch (const KeychainError &error) {
        throw keychainFailure(error);
    }
    if (found.isEmpty())
        throw PushEncryptionError::keychain(KeychainError::itemNotFound);
    // Only the first match is used. This stands outside the try blocks, so a record that does not
    // parse reports its own error and not a keychain one.
    const PushIdentityRecord record = PushIdentityRecord::fromJson(JSONValue::parse(found.first().secret));
    co_return record.identity.openNotification(envelope, QDateTime::currentDateTimeUtc());
}

QCoro::Task<std::optional<ExtensionDiagnostic>> PushIdentityStore::extensionDiagnostic(CancellationToken token)
{
    SecretAttributes query;
    try {
        // With an unusable group there can be no outcome to read, so the error becomes "none".
        query = baseAttributes(outcomeService);
    } catch (const PushEncryptionError &) {
        co_return std::nullopt;
    }
    query.insert(accountAttribute, QString::fromLatin1(outcomeAccount));
    try {
        const QList<SecretItem> found = co_await m_keyring->search(query, token);
        if (found.isEmpty())
            co_return std::nullopt;
        co_return ExtensionDiagnostic::fromJson(JSONValue::parse(found.first().secret));
    } catch (const CancelledError &) {
        // Other errors, from the keyring or from a damaged record, read as no outcome;
        // cancellation is passed on so the caller can tell the two apart.
        throw;
    } catch (const Error &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> PushIdentityStore::recordExtensionDiagnostic(
    QString result, std::exception_ptr failure, CancellationToken token)
{
    std::optional<qint32> status;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr, and a null one must not
        // be rethrown. The status stays empty when there was no failure or it was not a keychain
        // one.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const PushEncryptionError &error) {
        if (error.kind() == PushEncryptionError::Kind::keychain)
            status = error.status();
    } catch (...) { }
    SecretAttributes attributes;
    try {
        attributes = baseAttributes(outcomeService);
    } catch (const PushEncryptionError &) {
        co_return;
    }
    attributes.insert(accountAttribute, QString::fromLatin1(outcomeAccount));
    const ExtensionDiagnostic diagnostic{QDateTime::currentDateTimeUtc(), result, status};
    try {
        co_await m_keyring->create(
            u"Vellastrom notification outcome"_s, attributes, diagnostic.toJson().toJson(), true, token);
    } catch (const CancelledError &) {
        throw;
    } catch (const Error &) {
        // The notification is shown all the same; the next one writes the outcome again.
    }
}

QCoro::Task<void> PushIdentityStore::removeIdentities(QUuid connectionID, CancellationToken token)
{
    const Records stored = co_await records(token);
    QStringList keyIDs;
    for (const PushIdentityRecord &record : stored.records) {
        if (record.connectionID == connectionID)
            keyIDs.append(record.identity.keyID());
    }
    // A damaged item cannot tell which connection it belongs to, so it is deleted whichever
    // connection is being removed.
    for (const UnreadableItem &item : stored.unreadable)
        keyIDs.append(item.keyID);
    for (const QString &keyID : std::as_const(keyIDs)) {
        SecretAttributes attributes = baseAttributes(identityService);
        attributes.insert(accountAttribute, keyID);
        try {
            co_await m_keyring->remove(attributes, token);
        } catch (const KeychainError &error) {
            // An item that is already gone counts as removed, so a call repeated after a partial
            // failure can carry on with the rest.
            if (error.status() != KeychainError::itemNotFound)
                throw keychainFailure(error);
        }
    }
}
