#pragma once

#include "CancellationToken.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// A monotonic clock that keeps counting while the computer sleeps. Tests substitute one with
// virtual time.
class Clock
{
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Time since an arbitrary fixed point.
    virtual Duration now() const = 0;

    // Ends once the duration has passed; throws CancelledError when the token is cancelled first.
    virtual QCoro::Task<void> sleep(Duration duration, CancellationToken token) = 0;

    // The process-wide clock on CLOCK_BOOTTIME.
    static std::shared_ptr<Clock> system();
};
