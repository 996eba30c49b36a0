#pragma once

#include "CompanionChannelCapability.h"
#include "CompanionDesktopActivityCapability.h"
#include "CompanionLifecycleCapability.h"
#include "CompanionUpdaterCapability.h"
#include "ManagedRelayCapability.h"

#include <QUuid>

// What a server's companion plugin offers, as its capabilities document says: one optional
// sub-record per feature.
struct CompanionCapabilities
{
    qint64 protocol = 0;
    // The plugin's version text; not interpreted.
    QString version;
    // The server's stable identity; scopes avatar synchronisation and push registration.
    QUuid serverID;
    QString accountID;
    bool avatarSync = false;
    qint64 avatarRevision = 0;
    bool pushRelayConfigured = false;
    std::optional<QString> pushEncryption;
    // The raw Ed25519 public key that signs the server's pushes.
    std::optional<QByteArray> pushSigningKey;
    std::optional<ManagedRelayCapability> pushRelay;
    std::optional<CompanionChannelCapability> channel;
    std::optional<CompanionUpdaterCapability> updater;
    std::optional<CompanionLifecycleCapability> lifecycle;
    std::optional<qint64> pushPreview;
    std::optional<CompanionDesktopActivityCapability> desktopActivity;

    // Whether a document is usable at all: protocol 1, avatar sync on, a revision of 0 or more
    // and a non-empty account.
    bool isAcceptable() const;
    // Whether it announces everything the current plugin does; otherwise the user is asked to
    // update the plugin.
    bool isCurrent() const;

    // The capabilities document. Keys not listed are ignored; a missing required key, a value of
    // the wrong type, a "server_id" that is no UUID or a "push_signing_key" that is no base64
    // fails the whole document, and so does a present sub-object without its own required keys.
    // Optional members that are null are absent. Throws JsonError.
    static CompanionCapabilities fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const CompanionCapabilities &, const CompanionCapabilities &) = default;
};
