#pragma once

#include "Error.h"

// Thrown at the co_await of an operation whose cancellation token was cancelled.
class CancelledError : public Error
{
public:
    CancelledError();
};
