#pragma once

#include "Clock.h"

// CLOCK_BOOTTIME: counts during system suspend; sleeps are timerfds on the same clock, so a
// time-out that passes while the machine sleeps fires on wake-up.
class BootClock : public Clock
{
public:
    Duration now() const override;
    QCoro::Task<void> sleep(Duration duration, CancellationToken token) override;
};
