#pragma once

#include "JSONValue.h"

// A bot's model name and the server's feature flags.
struct ServerCapabilities
{
    QString model = QStringLiteral("Voderi");
    bool sessionResources = false;
    bool sessionStreaming = false;
    bool runStop = false;
    bool runApproval = false;

    // Never fails: an unexpected shape gives "Voderi" and no features.
    static ServerCapabilities fromJson(const JSONValue &json);

    friend bool operator==(const ServerCapabilities &, const ServerCapabilities &) = default;
};
