#pragma once

#include "model/JSONValue.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

// What removing this computer from a server's companion and the managed relay still needs once
// the connection itself is gone: the server's address, the device id the companion knows this
// computer by, whether the companion may still hold the device, the relay grants left to revoke,
// and when it was queued. The credentials that sign in for it stay in the keyring under `id`,
// never here.
struct DeviceRemoval
{
    QUuid id;
    QString serverURL;
    QUuid deviceID;
    bool removeDevice = false;
    QStringList grantIDs;
    // Invalid when the record does not say.
    QDateTime queuedAt;

    // Whether anything is left to do.
    bool isDone() const { return !removeDevice && grantIDs.isEmpty(); }

    // The record of the queue file: "id", "server_url", "device_id", "remove_device" and
    // "grant_ids", and "queued_at" (an ISO 8601 date-time in UTC) when known. Throws JsonError
    // for a missing or mistyped member; a "queued_at" that does not read leaves the date unknown.
    static DeviceRemoval fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const DeviceRemoval &, const DeviceRemoval &) = default;
};
