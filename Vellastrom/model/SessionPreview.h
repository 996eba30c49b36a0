#pragma once

#include "async/Clock.h"
#include "model/VoderiSession.h"

#include <chrono>

// One cached preview text of a chat, with what the chat looked like when it was read. The read
// time is on the workspace's monotonic clock.
struct SessionPreview
{
    static constexpr Clock::Duration freshFor = std::chrono::seconds(10);

    QString text;
    QDateTime updatedAt;
    qint64 count = 0;
    Clock::Duration fetchedAt{};

    // The chat has not changed since the text was read.
    bool describes(const VoderiSession &session) const
    {
        return session.updatedAt == updatedAt && session.messageCount == count;
    }
    // The chat has not changed since and the text is at most 10 seconds old.
    bool isFreshFor(const VoderiSession &session, Clock::Duration now) const
    {
        return describes(session) && now - fetchedAt <= freshFor;
    }
};
