#pragma once

#include "model/VoderiError.h"

#include <QString>

#include <exception>
#include <optional>

// Reading a caught failure at the conversation's boundary, where every failure becomes a text.
namespace Failure {

// The user-facing text: an Error's message, else the exception's own text.
QString text(const std::exception_ptr &failure);
// The VoderiError case the failure is, if it is one.
std::optional<VoderiError::Kind> voderiKind(const std::exception_ptr &failure);
bool is(const std::exception_ptr &failure, VoderiError::Kind kind);
bool isCancellation(const std::exception_ptr &failure);
// Logs the failure of a task that nobody awaits; the conversation's tasks catch what they expect,
// so this sees only faults.
void report(std::exception_ptr failure);

} // namespace Failure
