#pragma once

#include "model/JSONValue.h"

#include <QUuid>

// The relay's record of a grant that lets one host send pushes to this device.
struct ManagedRelayGrant
{
    // Chosen by the client when it asks for the grant.
    QUuid grantID;
    // The admitted host's key, as the client named it.
    QByteArray hostKey;
    // The key id of the push identity the host may address.
    QString recipientKeyID;
    // Seconds since 1970-01-01 UTC.
    qint64 expiresAt = 0;

    // Wire record: "grant_id" (UUID text), "host_key" (base64), "recipient_key_id" and
    // "expires_at" (integer), all required; only their types are checked. Throws JsonError.
    static ManagedRelayGrant fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const ManagedRelayGrant &, const ManagedRelayGrant &) = default;
};
