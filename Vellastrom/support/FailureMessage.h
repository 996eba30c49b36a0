#pragma once

#include <QString>

#include <exception>

// The text a model shows for a failure: an Error's message, else the standard exception's text.
QString failureMessage(const std::exception_ptr &failure);
// Whether the failure is a cancellation, which models never show; no failure is none.
bool isCancellation(const std::exception_ptr &failure);
