#pragma once

#include "JSONValue.h"

// One streamed event as the client sees it: a client event name and its payload as JSON text.
struct ServerEvent
{
    QString name;
    QString data;

    // The payload read as JSON, or null when it is not JSON. Read anew on each call.
    JSONValue json() const;

    friend bool operator==(const ServerEvent &, const ServerEvent &) = default;
};
