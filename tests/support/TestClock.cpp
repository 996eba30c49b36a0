/*
 * Parks each sleeping coroutine under its absolute deadline until advance() moves the time that
 * far or its token cancels it.
 */
#include "TestClock.h"

QCoro::Task<void> TestClock::sleep(Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    if (duration <= Duration::zero())
        co_return;
    Completion<void> wake;
    const auto entry = m_sleepers.emplace(m_now + duration, wake);
    try {
        co_await wake.wait(token);
    } catch (...) {
        // A wake that is done was resolved by advance(), which had already erased the entry, so
        // `entry` would be an invalid iterator.
        if (!wake.isDone())
            m_sleepers.erase(entry);
        throw;
    }
}

void TestClock::advance(Duration duration)
{
    m_now += duration;
    while (!m_sleepers.empty() && m_sleepers.begin()->first <= m_now) {
        const Completion<void> wake = m_sleepers.begin()->second;
        m_sleepers.erase(m_sleepers.begin());
        wake.resolve();
    }
}
