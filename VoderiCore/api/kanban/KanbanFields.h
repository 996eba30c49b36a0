#pragma once

#include "model/JSONValue.h"

#include <QDateTime>

#include <optional>

// The reading rules that every kanban plugin reply follows. A member of the wrong kind counts as
// missing, so each reader either takes a value or falls back on its own default.
namespace KanbanFields {

// A string of at least one character; nothing is trimmed first.
std::optional<QString> nonEmptyText(const JSONValue &value);
// A finite number without a fraction whose magnitude is below 2^63; 2.5, 1e300 and every other
// kind count as missing.
std::optional<qint64> wholeNumber(const JSONValue &value);
// Seconds since 1970-01-01 UTC as a finite number, fraction and sign allowed; a date written as
// a string counts as missing, and so does an instant no date can hold.
std::optional<QDateTime> timestamp(const JSONValue &value);
// Every refusal of a kanban reader or argument check.
[[noreturn]] void fail();

} // namespace KanbanFields
