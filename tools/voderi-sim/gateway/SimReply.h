#pragma once

#include "model/JSONValue.h"

#include <chrono>

// What the simulated gateway answers to one request: a result, a JSON-RPC error, or nothing at
// all, optionally after a delay.
struct SimReply
{
    enum class Kind { result, error, none };

    Kind kind = Kind::none;
    // The "result" member, or the "error" member exactly as it is sent.
    JSONValue value;
    std::chrono::milliseconds delay{0};

    static SimReply success(JSONValue result = JSONObject());
    // An "error" object with a numeric "code" and a "message".
    static SimReply failure(qint64 code, QString message);
    // An "error" member of any shape, for clients that must cope with odd servers.
    static SimReply failureValue(JSONValue error);
    static SimReply silence();

    SimReply after(std::chrono::milliseconds wait) const;
};
