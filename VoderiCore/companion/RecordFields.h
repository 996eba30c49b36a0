#pragma once

#include "errors/JsonError.h"
#include "model/RawValues.h"
#include "model/StoredRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QUuid>

// Typed fields of the strictly read companion, relay and push records. A missing key or a value
// of the wrong kind throws JsonError.

// A JSON number with an integral value that fits 64 bits.
qint64 requiredInteger(const StoredRecord &record, QStringView key);
// Standard padded base64 text.
QByteArray requiredBytes(const StoredRecord &record, QStringView key);
// How these records write a byte string: standard padded base64.
QString base64String(QByteArrayView bytes);
// A UUID in its 36-character text form, either letter case.
QUuid requiredUuid(const StoredRecord &record, QStringView key);
// An array of texts.
QStringList requiredStrings(const StoredRecord &record, QStringView key);
// Absent or null gives none; any other value must be text.
std::optional<QString> optionalText(const StoredRecord &record, QStringView key);
// Absent or null gives none; any other value must be a whole number.
std::optional<qint64> optionalInteger(const StoredRecord &record, QStringView key);
// Absent or null gives none; any other value must be a whole record T (T::fromJson).
template <typename T> std::optional<T> optionalRecord(const StoredRecord &record, QStringView key)
{
    if (!record.hasValue(key))
        return std::nullopt;
    return T::fromJson(record.required(key));
}
// An object whose members are records T (T::fromJson), by key.
template <typename T> QMap<QString, T> requiredRecordMap(const StoredRecord &record, QStringView key)
{
    const JSONValue &object = record.required(key);
    if (!object.isObject())
        record.fail(key);
    QMap<QString, T> map;
    for (const auto &member : object.object())
        map.insert(member.key, T::fromJson(member.value));
    return map;
}
// The records as an object by key. The members are sorted once: the map's order (UTF-16 units)
// is not the object's (code points), and inserting one by one would take quadratic time.
// A record that `held` (the same object as read before) holds unchanged keeps the form it has
// there, which may leave out what reading fills in.
template <typename T> JSONValue recordMapJson(const QMap<QString, T> &map, const JSONValue &held = {})
{
    const auto form = [&held](const QString &key, const T &record) {
        const JSONValue &before = held[key];
        if (!before.isNull()) {
            try {
                if (T::fromJson(before) == record)
                    return before;
            } catch (const JsonError &) {
                // Written anew.
            }
        }
        return record.toJson();
    };
    QList<JSONObject::Member> members;
    members.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        members.append({it.key(), form(it.key(), it.value())});
    return JSONObject::fromMembers(std::move(members));
}
// The case of an enumeration with raw values (model/RawValues.h) whose raw value the text is.
template <typename E> E requiredCase(const StoredRecord &record, QStringView key)
{
    const auto value = fromRawValue<E>(record.requiredString(key));
    if (!value)
        record.fail(key);
    return *value;
}

// The moment as seconds since 1970-01-01 UTC, to the millisecond; NaN for an invalid date, so
// that every time window refuses it.
double secondsSince1970(const QDateTime &moment);
