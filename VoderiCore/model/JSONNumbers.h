#pragma once

#include <QDateTime>

#include <optional>

// The number truncated toward zero, when it is finite and fits a signed 64-bit integer.
std::optional<qint64> truncatedInteger(double number);
// A UTC point in time from seconds since 1970-01-01, fraction included (to the millisecond).
QDateTime dateFromSeconds(double seconds);
