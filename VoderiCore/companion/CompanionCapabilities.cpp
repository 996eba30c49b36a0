/*
 * Reads a server's capabilities document, judges it at two levels and writes it back. Reading
 * checks only presence and types; whether the values are good enough is left to isAcceptable and
 * isCurrent. Neither of these calls the other, so a caller that needs both answers has to ask
 * both. The sub-records read, judge and write themselves, and this code only combines their
 * answers.
 */
#include "CompanionCapabilities.h"

#include "PushDecryptionIdentity.h"
#include "RecordFields.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

bool CompanionCapabilities::isAcceptable() const
{
    return protocol == 1 && avatarSync && avatarRevision >= 0 && !accountID.isEmpty();
}

bool CompanionCapabilities::isCurrent() const
{
    // Each optional sub-record is tested before it is dereferenced, so the order within each pair
    // matters. The optional values compared with == need no such test: an empty optional equals no
    // value, so a missing "push_preview" simply gives false.
    return channel && channel->isSupported() && channel->newChatTarget == u"new" && pushPreview == 1 && desktopActivity
        && desktopActivity->isSupported() && lifecycle && lifecycle->isSupported() && updater && updater->isSupported()
        && pushEncryption == PushDecryptionIdentity::algorithm && pushRelay && pushRelay->isSupported();
}

CompanionCapabilities CompanionCapabilities::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"companion capabilities");
    CompanionCapabilities capabilities;
    capabilities.protocol = requiredInteger(record, u"protocol");
    capabilities.version = record.requiredString(u"version");
    capabilities.serverID = requiredUuid(record, u"server_id");
    capabilities.accountID = record.requiredString(u"account_id");
    capabilities.avatarSync = record.requiredBool(u"avatar_sync");
    capabilities.avatarRevision = requiredInteger(record, u"avatar_revision");
    capabilities.pushRelayConfigured = record.requiredBool(u"push_relay_configured");
    capabilities.pushEncryption = optionalText(record, u"push_encryption");
    // Without this test requiredBytes would fail every document that has no signing key.
    if (record.hasValue(u"push_signing_key"))
        capabilities.pushSigningKey = requiredBytes(record, u"push_signing_key");
    capabilities.pushRelay = optionalRecord<ManagedRelayCapability>(record, u"push_relay");
    capabilities.channel = optionalRecord<CompanionChannelCapability>(record, u"channel");
    capabilities.updater = optionalRecord<CompanionUpdaterCapability>(record, u"updater");
    capabilities.lifecycle = optionalRecord<CompanionLifecycleCapability>(record, u"lifecycle");
    capabilities.pushPreview = optionalInteger(record, u"push_preview");
    // The key is "mac_activity" although the member has a more general name; toJson must use the
    // same key.
    capabilities.desktopActivity = optionalRecord<CompanionDesktopActivityCapability>(record, u"mac_activity");
    return capabilities;
}

JSONValue CompanionCapabilities::toJson() const
{
    JSONObject object{{u"protocol"_s, protocol}, {u"version"_s, version}, {u"server_id"_s, uuidText(serverID)},
        {u"account_id"_s, accountID}, {u"avatar_sync"_s, avatarSync}, {u"avatar_revision"_s, avatarRevision},
        {u"push_relay_configured"_s, pushRelayConfigured}};
    // From here on an unset optional leaves its key out instead of writing null.
    if (pushEncryption)
        object.insert(u"push_encryption"_s, *pushEncryption);
    if (pushSigningKey)
        object.insert(u"push_signing_key"_s, base64String(*pushSigningKey));
    if (pushRelay)
        object.insert(u"push_relay"_s, pushRelay->toJson());
    if (channel)
        object.insert(u"channel"_s, channel->toJson());
    if (updater)
        object.insert(u"updater"_s, updater->toJson());
    if (lifecycle)
        object.insert(u"lifecycle"_s, lifecycle->toJson());
    if (pushPreview)
        object.insert(u"push_preview"_s, *pushPreview);
    if (desktopActivity)
        object.insert(u"mac_activity"_s, desktopActivity->toJson());
    return object;
}
