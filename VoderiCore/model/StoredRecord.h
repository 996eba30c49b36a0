#pragma once

#include "JSONValue.h"

// Strict reading of the client's own stored records: a missing key or a value of the wrong kind
// fails the whole read with JsonError.
class StoredRecord
{
public:
    // Throws when the value is not an object.
    StoredRecord(const JSONValue &json, QStringView recordName);

    QString requiredString(QStringView key) const;
    std::optional<QString> optionalString(QStringView key) const;
    double requiredNumber(QStringView key) const;
    bool requiredBool(QStringView key) const;
    const JSONValue &required(QStringView key) const;
    // Whether the key is present with a value other than null: an optional member that is
    // absent or null is left out.
    bool hasValue(QStringView key) const;

    [[noreturn]] void fail(QStringView key) const;

private:
    const JSONValue &m_json;
    QString m_name;
};
