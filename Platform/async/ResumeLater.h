#pragma once

#include <coroutine>

// Resumes a suspended coroutine from the event loop rather than from inside the caller, so that
// whoever completes an operation is never re-entered by the code that awaited it.
void resumeLater(std::coroutine_handle<> handle);

// co_await NextLoopTurn{} continues the coroutine from the event loop, once its caller has returned:
// work that a caller starts runs after the caller's own steps.
struct NextLoopTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { resumeLater(handle); }
    void await_resume() const noexcept { }
};
