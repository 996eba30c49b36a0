#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace detail {

template <typename T> struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> observeTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Waits for events without spinning; a ticking timer wakes the loop so that deadlines are seen.
inline void waitForEvents()
{
    QTimer tick;
    tick.start(25);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace detail

// Runs the event loop until the task has ended, then returns its value or rethrows its error.
// Fails the test (and throws) when the task has not ended within the limit.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    detail::observeTask(std::move(task), outcome);
    const QDeadlineTimer deadline(limit);
    while (!outcome->done && !deadline.hasExpired())
        detail::waitForEvents();
    if (!outcome->done) {
        QTest::qFail("the task did not end in time", __FILE__, __LINE__);
        throw std::runtime_error("task did not end in time");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Processes events until the condition holds or the limit passes; returns whether it holds.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        detail::waitForEvents();
    }
    return true;
}

// Lets every event already queued (resumptions included) run.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
