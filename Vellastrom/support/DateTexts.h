#pragma once

#include <QDateTime>
#include <QString>

// How the panes write dates: in the user's locale and time zone, never with the year.
namespace DateTexts {

// The abbreviated month and the day ("Mar 7", "7 Mar").
QString monthDay(const QDateTime &date);
// The abbreviated month, the day, the hour and the minute, with AM/PM where the locale uses it
// ("Mar 7, 3:05 PM", "7 Mar, 15:05").
QString monthDayTime(const QDateTime &date);
// How long before `now` the date was, in the largest whole unit ("2 minutes ago", "in 1 hour",
// "now" within a second).
QString relative(const QDateTime &date, const QDateTime &now);
// How long ago the date was at `now`, briefly: "Just now" under a minute (and for a date after
// `now`), then minutes, hours and days ("5 min ago", "3 hr ago", "2 days ago"), and from a week on
// the month and day.
QString shortRelative(const QDateTime &date, const QDateTime &now);

// How long ago the date was at `now`: "Just now" under a minute (and for a date after `now`), then
// minutes, hours and days ("5 min ago", "3 hr ago", "2 days ago"), and from a week on the month
// and day.
QString relative(const QDateTime &date, const QDateTime &now);

} // namespace DateTexts
