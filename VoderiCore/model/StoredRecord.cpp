/*
 * Reads members of a stored JSON object and throws JsonError, naming the record and the key, when
 * one is missing or of the wrong kind. The typed readers build on required() and report through
 * fail(). The JSON value is held by reference, so it must outlive the reader.
 */
#include "StoredRecord.h"

#include "errors/JsonError.h"

StoredRecord::StoredRecord(const JSONValue &json, QStringView recordName)
    : m_json(json)
    , m_name(recordName.toString())
{
    if (!json.isObject())
        throw JsonError(QStringLiteral("the %1 record is not an object").arg(m_name));
}

const JSONValue &StoredRecord::required(QStringView key) const
{
    // Only presence is tested: a null value passes here and is rejected by the typed readers.
    if (!m_json.object().contains(key))
        fail(key);
    return m_json[key];
}

bool StoredRecord::hasValue(QStringView key) const
{
    return !m_json[key].isNull();
}

QString StoredRecord::requiredString(QStringView key) const
{
    const auto text = required(key).string();
    if (!text)
        fail(key);
    return *text;
}

std::optional<QString> StoredRecord::optionalString(QStringView key) const
{
    if (!m_json.object().contains(key))
        return std::nullopt;
    // Only an absent key gives none; a key present with null fails, so callers that accept null
    // must ask hasValue() first.
    return requiredString(key);
}

double StoredRecord::requiredNumber(QStringView key) const
{
    const auto number = required(key).number();
    if (!number)
        fail(key);
    return *number;
}

bool StoredRecord::requiredBool(QStringView key) const
{
    const JSONValue &value = required(key);
    if (!value.isBool())
        fail(key);
    return value.boolValue();
}

void StoredRecord::fail(QStringView key) const
{
    throw JsonError(QStringLiteral("the %1 record has no valid \"%2\"").arg(m_name, key.toString()));
}
