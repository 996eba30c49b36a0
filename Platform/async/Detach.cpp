/*
 * Awaits a task inside a wrapper coroutine that swallows cancellation and passes other exceptions
 * to the handler, or drops them when it is empty.
 */
#include "Detach.h"

#include "errors/CancelledError.h"

namespace {

QCoro::Task<void> awaitReporting(QCoro::Task<void> task, FailureHandler onFailure)
{
    try {
        co_await task;
    } catch (const CancelledError &) {
    } catch (...) {
        if (onFailure)
            onFailure(std::current_exception());
    }
}

} // namespace

void detach(QCoro::Task<void> task, FailureHandler onFailure)
{
    awaitReporting(std::move(task), std::move(onFailure));
}
