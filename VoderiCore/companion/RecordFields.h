#pragma once

#include "model/StoredRecord.h"

#include <QByteArray>
#include <QDateTime>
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

// The moment as seconds since 1970-01-01 UTC, to the millisecond; NaN for an invalid date, so
// that every time window refuses it.
double secondsSince1970(const QDateTime &moment);
