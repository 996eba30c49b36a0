#pragma once

#include "JSONValue.h"

// The agent asks the user for a secret value (an environment variable's value).
struct SecureInputRequest
{
    QString id;
    QString sessionID;
    QString environmentVariable;
    QString prompt;

    // From a server "secret" request: a non-empty id, and params holding non-empty "session_id"
    // and "env_var" strings and a "prompt" string. Nothing is trimmed. Throws VoderiError
    // invalidResponse.
    static SecureInputRequest fromRequest(const QString &id, const JSONValue &params);

    friend bool operator==(const SecureInputRequest &, const SecureInputRequest &) = default;
};
