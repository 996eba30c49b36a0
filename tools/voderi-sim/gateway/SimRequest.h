#pragma once

#include "model/JSONValue.h"

#include <QString>

// One JSON-RPC request that a client sent to the simulated gateway.
struct SimRequest
{
    JSONValue id;
    QString method;
    // The "params" member, or null when the request has none.
    JSONValue params;
};
