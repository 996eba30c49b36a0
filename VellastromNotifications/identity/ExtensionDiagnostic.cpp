/*
 * Converts a notification outcome to JSON and back, with the time as fractional seconds from a
 * fixed UTC date, kept to the millisecond.
 */
#include "identity/ExtensionDiagnostic.h"

#include "companion/RecordFields.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

} // namespace

ExtensionDiagnostic ExtensionDiagnostic::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"notification outcome");
    const double seconds = record.requiredNumber(u"date");
    // Rounding an infinity or NaN to an integer has no defined result, so this comes first.
    if (!std::isfinite(seconds))
        record.fail(u"date");
    ExtensionDiagnostic diagnostic;
    // For example, 1.5 becomes 1500 ms, half past the first second of 2001.
    diagnostic.date = referenceDate().addMSecs(qint64(std::llround(seconds * 1000)));
    diagnostic.result = record.requiredString(u"result");
    if (const auto status = optionalInteger(record, u"keychainStatus")) {
        // Checked before the narrowing cast: 2147483648 is one too many for qint32 and is refused,
        // not wrapped.
        if (*status < std::numeric_limits<qint32>::min() || *status > std::numeric_limits<qint32>::max())
            record.fail(u"keychainStatus");
        diagnostic.keychainStatus = qint32(*status);
    }
    return diagnostic;
}

JSONValue ExtensionDiagnostic::toJson() const
{
    JSONObject object{{u"date"_s, double(referenceDate().msecsTo(date)) / 1000}, {u"result"_s, result}};
    if (keychainStatus)
        object.insert(u"keychainStatus"_s, double(*keychainStatus));
    return object;
}
