/*
 * Turns a server request for a secret into a checked value, or throws when a part is missing.
 */
#include "SecureInputRequest.h"

#include "VoderiError.h"

SecureInputRequest SecureInputRequest::fromRequest(const QString &id, const JSONValue &params)
{
    const auto sessionID = params[u"session_id"].string();
    const auto variable = params[u"env_var"].string();
    const auto prompt = params[u"prompt"].string();
    // An empty prompt passes, while an empty id, session or variable name does not.
    if (id.isEmpty() || !params.isObject() || !sessionID || sessionID->isEmpty() || !variable || variable->isEmpty()
        || !prompt)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    return SecureInputRequest{id, *sessionID, *variable, *prompt};
}
