/*
 * Converts doubles to 64-bit integers with a range check, and seconds to dates through it.
 */
#include "JSONNumbers.h"

#include <cmath>

std::optional<qint64> truncatedInteger(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    const double whole = std::trunc(number);
    // 2^63 is exactly representable; every double below it in magnitude fits.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return std::nullopt;
    return qint64(whole);
}

QDateTime dateFromSeconds(double seconds)
{
    // Rounded first, as truncation alone would make 1.9996 seconds 1999 ms, not 2000.
    const auto millis = truncatedInteger(std::round(seconds * 1000));
    // Milliseconds that do not fit give 1970-01-01.
    return QDateTime::fromMSecsSinceEpoch(millis.value_or(0), Qt::UTC);
}
