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

// A task that runs on while the test goes on: isDone() tells whether it has ended; result()
// runs the event loop until it has, then returns its value or rethrows its error. Fails the test
// (and throws) when the task has not ended within the limit.
template <typename T> class StartedTask
{
public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_outcome(std::make_shared<detail::TaskOutcome<T>>())
    {
        detail::observeTask(std::move(task), m_outcome);
    }

    bool isDone() const { return m_outcome->done; }

    T result(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const QDeadlineTimer deadline(limit);
        while (!m_outcome->done && !deadline.hasExpired())
            detail::waitForEvents();
        if (!m_outcome->done) {
            QTest::qFail("the task did not end in time", __FILE__, __LINE__);
            throw std::runtime_error("task did not end in time");
        }
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_outcome->value);
    }

private:
    std::shared_ptr<detail::TaskOutcome<T>> m_outcome;
};

// Runs the event loop until the task has ended, then returns its value or rethrows its error.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return StartedTask<T>(std::move(task)).result(limit);
}

// Runs the task to its end and returns the error of type E that it failed with, or none when it
// succeeded. Errors of other types pass through.
template <typename E, typename T>
std::optional<E> errorOf(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    try {
        runTask(std::move(task), limit);
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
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
