#pragma once

#include <QCoro/QCoroTask>

#include <exception>

// Runs a model operation that nobody awaits (started from QML or by a model for itself). Model
// operations keep their failures in their own fields; anything that still escapes is a fault
// and is logged.
void runDetached(QCoro::Task<void> task);

// Logs a failure that a model operation was not meant to let escape (for tasks run otherwise,
// for example while a key holds).
void logUnexpectedFailure(const std::exception_ptr &failure);
