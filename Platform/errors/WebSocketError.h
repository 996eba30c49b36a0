#pragma once

#include "Error.h"

// A WebSocket that could not connect, send or receive, or that the peer closed.
class WebSocketError : public Error
{
public:
    explicit WebSocketError(QString detail);
};
