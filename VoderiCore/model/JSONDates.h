#pragma once

#include "JSONValue.h"

#include <QDateTime>

#include <optional>

// A point in time from a server value: a finite number of seconds since 1970-01-01 UTC, or an
// ISO 8601 date-time text in the extended form ("2026-12-16T05:12:42Z", with or without a
// fraction of a second, a zone of "Z", "+hh:mm" or "+hhmm"; no zone reads as UTC). Anything else
// gives no date.
std::optional<QDateTime> dateFromJson(const JSONValue &value);
