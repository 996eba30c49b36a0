#pragma once

#include "CancellationToken.h"

// Tells a coroutine whether the object that started it still lives. An object keeps one as a
// member; its coroutines take token() before their first co_await and, after each co_await,
// touch the object only while the token is not cancelled. Destroying the guard cancels the token,
// so operations awaited with it end at once with CancelledError.
class LifetimeGuard
{
public:
    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard &) = delete;
    LifetimeGuard &operator=(const LifetimeGuard &) = delete;
    ~LifetimeGuard() { m_source.cancel(); }

    CancellationToken token() const { return m_source.token(); }

private:
    CancellationSource m_source;
};
