#pragma once

#include "SimData.h"

class SimGateway;

// The gateway methods about a bot's chats: creating and listing sessions, the model catalog and
// model changes (with the confirmation an expensive model needs) and usage figures.
// Runtime sessions are named "runtime-" and the stored id, as the gateway's resume names them.
class SimChatMethods
{
public:
    static QString runtimeID(const QString &storedID);
    // The stored session a runtime id names, if it exists.
    static SimSession *sessionOfRuntime(SimData &data, const QString &runtimeID);

    static void install(SimGateway &gateway, SimData &data);
};
