#pragma once

#include "model/JSONValue.h"
#include "model/ServerEvent.h"

// Turns one gateway event of a chat's reply into the client's event: the payload (an empty
// object unless the event's "payload" is an object) gets "run_id" set to the chat's stored
// session id, and the gateway's type becomes the client's name ("message.delta" →
// "assistant.delta", "tool.start" → "tool.started" and so on) with the members those events add.
// Throws JsonError when the payload cannot be written.
struct ClientEvent
{
    QString gatewayType;
    JSONObject payload;
    ServerEvent event;

    static ClientEvent fromGateway(const JSONValue &element, const QString &runID);
};
