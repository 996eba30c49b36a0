#pragma once

#include "model/JSONValue.h"

#include <QUrl>

// The managed push relay that a companion announces it delivers through.
struct ManagedRelayCapability
{
    qint64 protocol = 0;
    QString url;

    // The relay built into this client: an https URL of a host, without a path.
    static const QUrl &serviceURL();

    // Protocol 2 and exactly the built-in relay's URL text (no trailing slash, same case).
    bool isSupported() const;

    // Wire record: "protocol" (integer) and "url" (text), both required. Throws JsonError.
    static ManagedRelayCapability fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const ManagedRelayCapability &, const ManagedRelayCapability &) = default;
};
