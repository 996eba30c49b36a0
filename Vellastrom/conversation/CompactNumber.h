#pragma once

#include <QLocale>
#include <QString>

// A count in short compact notation, as "12K" for 12,345 or "1.2M" for 1,234,567: below 1,000 the
// number itself; above, the value in thousands, millions, billions or trillions, with one decimal
// when it has a single integer digit, rounded half to even. Qt has no compact notation, so the
// suffixes are the English ones; the decimal separator is the locale's.
QString compactNumber(qint64 value, const QLocale &locale = QLocale());
