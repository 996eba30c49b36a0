/*
 * Turns a JSON number or text into a UTC date; the text is matched against one pattern, checked
 * for real calendar and clock values, then shifted by its zone.
 */
#include "JSONDates.h"

#include "JSONNumbers.h"

#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<QDateTime> dateFromText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:(Z)|([+-])(\d{2}):?(\d{2}))?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(), match.capturedView(3).toInt());
    // Padded and cut to milliseconds: "5" gives 500, "123456" gives 123, no fraction gives 0.
    const QString fraction = match.captured(7).leftJustified(3, u'0').left(3);
    const QTime time(
        match.capturedView(4).toInt(), match.capturedView(5).toInt(), match.capturedView(6).toInt(), fraction.toInt());
    // The pattern checks only digits, so month 13 or second 60 is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::UTC);
    if (match.hasCaptured(9)) {
        const int hours = match.capturedView(10).toInt();
        const int minutes = match.capturedView(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 60 + minutes) * 60;
        // A zone ahead of UTC is subtracted: 05:12 at +02:00 is 03:12 UTC.
        result = result.addSecs(match.capturedView(9) == u"+" ? -offset : offset);
    }
    return result;
}

} // namespace

std::optional<QDateTime> dateFromJson(const JSONValue &value)
{
    if (const auto seconds = value.number()) {
        // Needed because dateFromSeconds would turn infinity or NaN into 1970-01-01.
        if (!std::isfinite(*seconds))
            return std::nullopt;
        return dateFromSeconds(*seconds);
    }
    if (const auto text = value.string())
        return dateFromText(*text);
    return std::nullopt;
}
