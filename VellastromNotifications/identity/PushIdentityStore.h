#pragma once

#include "identity/ExtensionDiagnostic.h"
#include "identity/PushIdentityRecord.h"

#include "async/CancellationToken.h"
#include "companion/CompanionCapabilities.h"
#include "companion/DecryptedPushNotification.h"
#include "keyring/SecretItems.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

// The push decryption identities of this installation, one per server connection, and the
// notification service's last outcome, kept in the keyring under one access group that the
// application and its notification service share. The keyring is the only storage: without one
// every operation fails with its error, and nothing falls back to a file.
//
// Failures are PushEncryptionError values (keychain with the keyring's status, invalidNotification,
// identityChanged) unless an operation says that it passes one on.
class PushIdentityStore
{
public:
    static constexpr char identityService[] = "co.brisvel.Corvanel.encrypted-push-v2";
    static constexpr char outcomeService[] = "co.brisvel.Corvanel.push-extension-health";
    static constexpr char outcomeAccount[] = "latest";
    // The user-info key under which a push carries its envelope.
    static constexpr char envelopeKey[] = "vellastrom_encrypted";
    // An envelope must serialise to fewer bytes than this.
    static constexpr qsizetype envelopeSizeLimit = 3600;

    // A stored item that does not read as a record: it opens no push and names no connection.
    struct UnreadableItem
    {
        QString keyID;
        QString reason;
    };
    struct Records
    {
        QList<PushIdentityRecord> records;
        QList<UnreadableItem> unreadable;
    };

    PushIdentityStore(std::shared_ptr<SecretItems> keyring, QString accessGroup);
    // The user's Secret Service and the built-in access group.
    static std::shared_ptr<PushIdentityStore> standard();

    // The connection's identity, created and stored when it has none. Fails with
    // invalidNotification unless the companion offers this push scheme and a signing key, and with
    // identityChanged when the stored identity was made for another account, server, device or
    // signing key (nothing is then created or deleted).
    QCoro::Task<PushDecryptionIdentity> identity(
        CompanionCapabilities capabilities, QUuid connectionID, QUuid deviceID, CancellationToken token = {});
    // Opens the envelope a push carries under envelopeKey with the identity its key id names.
    // Fails with invalidNotification when there is no envelope, it is not a JSON object or array,
    // serialises to envelopeSizeLimit bytes or more, does not read or names a key id that is not
    // 64 characters long (before the keyring is searched); with keychain -25300 when no identity
    // has the key id. The identity's refusal and a stored record that does not read are passed on.
    QCoro::Task<DecryptedPushNotification> openNotification(JSONValue userInfo, CancellationToken token = {});
    // The notification service's last outcome; none when there is no readable record.
    QCoro::Task<std::optional<ExtensionDiagnostic>> extensionDiagnostic(CancellationToken token = {});
    // Writes the notification service's outcome: the result and, when the failure is a keychain
    // one, its status. Never fails.
    QCoro::Task<void> recordExtensionDiagnostic(
        QString result, std::exception_ptr failure, CancellationToken token = {});
    // Every stored identity of the group, in the keyring's order, and the items that do not read.
    QCoro::Task<Records> records(CancellationToken token = {});
    // Deletes every identity of the connection, and the items that do not read. Stops at the
    // first deletion that fails, leaving the rest in place.
    QCoro::Task<void> removeIdentities(QUuid connectionID, CancellationToken token = {});

private:
    // The attributes every item of the group has; keychain -34018 when the access group is
    // unusable (empty, an unexpanded "$(" build variable, or not ending in ".push").
    SecretAttributes baseAttributes(const char *service) const;

    std::shared_ptr<SecretItems> m_keyring;
    QString m_accessGroup;
};
