/*
 * Reads typed fields from a StoredRecord and writes byte strings and times in the forms these
 * records use. Values that do not fit go to record.fail with their key. The optional readers
 * return none for a field without a value and otherwise use the required reader, so a present
 * value of the wrong type still fails.
 */
#include "RecordFields.h"

#include "model/JSONNumbers.h"
#include "text/StrictBase64.h"
#include "text/UuidText.h"

#include <limits>

qint64 requiredInteger(const StoredRecord &record, QStringView key)
{
    const double number = record.requiredNumber(key);
    const auto integer = truncatedInteger(number);
    // Comparing back refuses fractions: 2.5 truncates to 2, which differs from 2.5, while 3.0
    // reads as 3.
    if (!integer || double(*integer) != number)
        record.fail(key);
    return *integer;
}

QStringList requiredStrings(const StoredRecord &record, QStringView key)
{
    const JSONValue &value = record.required(key);
    if (!value.isArray())
        record.fail(key);
    QStringList texts;
    for (const JSONValue &element : value.array()) {
        // One element that is not text fails the whole field, while an empty array gives an empty
        // list.
        if (!element.isString())
            record.fail(key);
        texts.append(*element.string());
    }
    return texts;
}

std::optional<QString> optionalText(const StoredRecord &record, QStringView key)
{
    if (!record.hasValue(key))
        return std::nullopt;
    return record.requiredString(key);
}

std::optional<qint64> optionalInteger(const StoredRecord &record, QStringView key)
{
    if (!record.hasValue(key))
        return std::nullopt;
    return requiredInteger(record, key);
}

QByteArray requiredBytes(const StoredRecord &record, QStringView key)
{
    auto bytes = decodeStrictBase64(record.requiredString(key).toLatin1());
    if (!bytes)
        record.fail(key);
    return *std::move(bytes);
}

QString base64String(QByteArrayView bytes)
{
    return QString::fromLatin1(base64Text(bytes));
}

QUuid requiredUuid(const StoredRecord &record, QStringView key)
{
    const auto uuid = parseUuidText(record.requiredString(key));
    if (!uuid)
        record.fail(key);
    return *uuid;
}

double secondsSince1970(const QDateTime &moment)
{
    if (!moment.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    // Dividing as a double keeps the milliseconds: 1500 gives 1.5.
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}
