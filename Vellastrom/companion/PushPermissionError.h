#pragma once

#include "errors/Error.h"

// The user has not allowed notifications (no notification server takes them).
class PushPermissionError : public Error
{
public:
    PushPermissionError();
};
