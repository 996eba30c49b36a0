#pragma once

#include "async/Clock.h"
#include "async/Completion.h"

#include <map>

// A clock whose time passes only when a test advances it. Sleepers whose deadline has come are
// resumed in deadline order.
class TestClock : public Clock
{
public:
    Duration now() const override { return m_now; }
    QCoro::Task<void> sleep(Duration duration, CancellationToken token) override;

    void advance(Duration duration);
    // Sleeps that have not ended yet (cancelled ones included until their wait notices).
    int pendingSleepCount() const { return int(m_sleepers.size()); }

private:
    Duration m_now{0};
    std::multimap<Duration, Completion<void>> m_sleepers;
};
