#pragma once

#include "support/Attempt.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

// Runs the function on a worker thread of Qt's global pool: the task ends, on the thread that
// awaits it, with what the function returned, or throws what it threw.
template <typename Function> QCoro::Task<std::invoke_result_t<Function>> onWorker(Function function)
{
    using Result = std::invoke_result_t<Function>;
    QFuture<Attempt<Result>> future = QtConcurrent::run([function = std::move(function)] {
        Attempt<Result> outcome;
        try {
            outcome.value.emplace(function());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Attempt<Result> outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    Result result = std::move(*outcome.value);
    co_return result;
}
