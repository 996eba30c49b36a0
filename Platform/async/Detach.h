#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

using FailureHandler = std::function<void(std::exception_ptr)>;

// Runs a task that nobody awaits. Its failure goes to the handler; a cancellation is the owner's
// own doing and is not a failure.
void detach(QCoro::Task<void> task, FailureHandler onFailure);
