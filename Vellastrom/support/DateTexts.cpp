/*
 * Turns moments into display text, either as a calendar date in the default locale or as a
 * distance from a given now. The two calendar forms share one choice of day and month order, and
 * the brief distance falls back on the date alone once a week has passed. Callers pass now
 * themselves, so nothing here reads the clock.
 */
#include "support/DateTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The locale's own order of day and month, read from its short date format.
QString monthDayFormat(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    // "dd/MM/yyyy" has its d first and gives "d MMM"; "M/d/yy", or a format lacking either letter,
    // gives "MMM d".
    return day >= 0 && month >= 0 && day < month ? u"d MMM"_s : u"MMM d"_s;
}

// The locale's short time without seconds (or fractions of them).
QString hourMinuteFormat(const QLocale &locale)
{
    // The separator before the seconds goes with them, so "h:mm:ss AP" becomes "h:mm AP".
    static const QRegularExpression seconds(u"[^Hhmap]*[sz]+"_s);
    return locale.timeFormat(QLocale::ShortFormat).remove(seconds).trimmed();
}

} // namespace

namespace DateTexts {

QString monthDay(const QDateTime &date)
{
    const QLocale locale;
    return locale.toString(date.toLocalTime(), monthDayFormat(locale));
}

QString monthDayTime(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local, monthDayFormat(locale)) + u", "_s
        + locale.toString(local.time(), hourMinuteFormat(locale));
}

QString relative(const QDateTime &date, const QDateTime &now)
{
    struct Unit
    {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    // Largest first, as the first unit that fits at least once is used; a month counts as 30 days
    // and a year as 365, so 364 days give "12 months".
    static constexpr Unit units[]{{365 * 86400, "1 year", "%1 years"}, {30 * 86400, "1 month", "%1 months"},
        {7 * 86400, "1 week", "%1 weeks"}, {86400, "1 day", "%1 days"}, {3600, "1 hour", "%1 hours"},
        {60, "1 minute", "%1 minutes"}, {1, "1 second", "%1 seconds"}};
    // Positive when the date lies before now.
    const qint64 difference = date.secsTo(now);
    const qint64 seconds = qAbs(difference);
    for (const Unit &unit : units) {
        const qint64 count = seconds / unit.seconds;
        if (count == 0)
            continue;
        const QString span = count == 1 ? QString::fromLatin1(unit.one)
                                        : QString::fromLatin1(unit.many).arg(QLocale().toString(count));
        return difference > 0 ? span + u" ago"_s : u"in "_s + span;
    }
    return u"now"_s;
}

QString shortRelative(const QDateTime &date, const QDateTime &now)
{
    // Negative for a later date, which therefore passes the first test.
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return QCoreApplication::translate("DateTexts", "Just now");
    if (seconds < 60 * 60)
        return QCoreApplication::translate("DateTexts", "%n min ago", nullptr, int(seconds / 60));
    if (seconds < 24 * 60 * 60)
        return QCoreApplication::translate("DateTexts", "%n hr ago", nullptr, int(seconds / (60 * 60)));
    if (seconds < 7 * 24 * 60 * 60) {
        const int days = int(seconds / (24 * 60 * 60));
        return days == 1 ? QCoreApplication::translate("DateTexts", "1 day ago")
                         : QCoreApplication::translate("DateTexts", "%n days ago", nullptr, days);
    }
    return monthDay(date);
}

} // namespace DateTexts
