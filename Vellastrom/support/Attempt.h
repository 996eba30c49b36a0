#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// What a task ended with: its value, or the failure it threw. Lets a model await a call and
// then decide, outside any handler, what the failure means (a handler cannot co_await).
template <typename T> struct Attempt
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template <typename T> QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> outcome;
    try {
        outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

template <> struct Attempt<void>
{
    std::exception_ptr failure;
};

inline QCoro::Task<Attempt<void>> attempt(QCoro::Task<void> task)
{
    Attempt<void> outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
