#pragma once

#include "model/JSONValue.h"

#include <QUuid>

// The signed statement inside an encrypted push of where it belongs: the companion server and
// device registration it was made for, the bot and chat it concerns, the event and its kind.
struct PushDestination
{
    qint64 protocol = 1;
    QUuid serverID;
    QUuid deviceID;
    QString profileID;
    QString sessionID;
    QString eventID;
    // "reply_ready", "session_failed" or "test".
    QString kind;

    // Wire record: "protocol", "server_id", "device_id", "profile_id", "session_id", "event_id"
    // and "kind", all required; only their types are checked. Throws JsonError.
    static PushDestination fromJson(const JSONValue &json);
    JSONValue toJson() const;

    // Protocol 1, a known kind, usable profile and session ids and an event id of 64 lower-case
    // hexadecimal digits. The server and device ids are compared by whoever opens the push.
    bool isValid() const;
    // What a notification says when the push carries no preview.
    QString notificationBody() const;

    friend bool operator==(const PushDestination &, const PushDestination &) = default;
};
