#pragma once

#include <coroutine>

// Resumes a suspended coroutine from the event loop rather than from inside the caller, so that
// whoever completes an operation is never re-entered by the code that awaited it.
void resumeLater(std::coroutine_handle<> handle);
