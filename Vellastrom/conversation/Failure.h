#pragma once

#include "model/VoderiError.h"

#include <exception>
#include <optional>

// Reading a caught failure at the conversation's boundary: which server error it is, and logging
// the faults nobody awaits. Its text is failureMessage's, as in every model.
namespace Failure {

// The VoderiError case the failure is, if it is one.
std::optional<VoderiError::Kind> voderiKind(const std::exception_ptr &failure);
bool is(const std::exception_ptr &failure, VoderiError::Kind kind);
// Logs the failure of a task that nobody awaits; the conversation's tasks catch what they expect,
// so this sees only faults.
void report(std::exception_ptr failure);

} // namespace Failure
