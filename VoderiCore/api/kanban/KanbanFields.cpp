/*
 * Supplies the building blocks of the kanban readers. The value readers return nothing for
 * unusable input, and the caller decides whether that means a default or a call to fail(), which
 * throws.
 */
#include "KanbanFields.h"

#include "model/JSONNumbers.h"
#include "model/VoderiError.h"

#include <cmath>

namespace KanbanFields {

std::optional<QString> nonEmptyText(const JSONValue &value)
{
    auto string = value.string();
    if (!string || string->isEmpty())
        return std::nullopt;
    return string;
}

std::optional<qint64> wholeNumber(const JSONValue &value)
{
    const auto number = value.number();
    // 2^63 is exactly representable; below it in magnitude every whole double fits in 64 bits.
    constexpr double limit = 9223372036854775808.0;
    // The range test has to precede the cast, since converting a double outside the 64-bit range
    // is undefined behaviour.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= limit || std::round(*number) != *number)
        return std::nullopt;
    return qint64(*number);
}

std::optional<QDateTime> timestamp(const JSONValue &value)
{
    const auto seconds = value.number();
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    // 1.5 seconds becomes 1500 and -0.25 becomes -250. Rounding first keeps a product just under a
    // whole millisecond from losing one.
    const auto millis = truncatedInteger(std::round(*seconds * 1000));
    if (!millis)
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(*millis, Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void fail()
{
    throw VoderiError(VoderiError::Kind::invalidResponse);
}

} // namespace KanbanFields
