/*
 * Picks the largest unit that fits the value and rounds in integers, first to tenths of that unit,
 * then to whole units once the tenths reach 100.
 */
#include "conversation/CompactNumber.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct Scale
{
    qint64 unit;
    char suffix;
};

// Ascending, because the search stops at the first unit above the value.
constexpr std::array scales{
    Scale{1'000, 'K'}, Scale{1'000'000, 'M'}, Scale{1'000'000'000, 'B'}, Scale{1'000'000'000'000, 'T'}};

// value / divisor rounded half to even.
qint64 roundedQuotient(qint64 value, qint64 divisor)
{
    // In steps of 100, 1,250 gives 12 and a tie, and stays at the even 12 (1.2K); 1,350 gives 13
    // and a tie, and goes up to 14 (1.4K).
    const qint64 quotient = value / divisor;
    const qint64 twiceRemainder = 2 * (value % divisor);
    if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace

QString compactNumber(qint64 value, const QLocale &locale)
{
    // Counts are never negative; a negative one is shown as it is.
    if (value < scales.front().unit)
        return QString::number(value);
    size_t index = 0;
    while (index + 1 < scales.size() && value >= scales[index + 1].unit)
        ++index;
    const Scale scale = scales[index];
    // The rounded tenths choose the form: 9,960 gives 100 tenths and so reads 10K, not 10.0K.
    const qint64 tenths = roundedQuotient(value, scale.unit / 10);
    if (tenths < 100) {
        const QString whole = QString::number(tenths / 10);
        const QString text = tenths % 10 == 0 ? whole : whole + locale.decimalPoint() + QString::number(tenths % 10);
        return text + QLatin1Char(scale.suffix);
    }
    const qint64 whole = roundedQuotient(value, scale.unit);
    // 999,999 rounds to 1,000K, which reads as 1M.
    if (whole >= 1000 && index + 1 < scales.size())
        return u"1"_s + QLatin1Char(scales[index + 1].suffix);
    return QString::number(whole) + QLatin1Char(scale.suffix);
}
