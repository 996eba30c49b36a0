/*
 * Appends a JSON object piece by piece to the caller's buffer, which must outlive the writer. The
 * constructor opens the object and only end() closes it, so the text is incomplete until end() is
 * called, once, after the last member.
 */
#include "transcript/JsonObjectWriter.h"

#include "model/JSONValue.h"

JsonObjectWriter::JsonObjectWriter(QByteArray &out)
    : m_out(out)
{
    m_out += '{';
}

void JsonObjectWriter::key(QByteArrayView key)
{
    // Each member puts the comma before itself: integer("a", 1) then boolean("b", true) gives
    // {"a":1,"b":true before end().
    if (!m_first)
        m_out += ',';
    m_first = false;
    m_out += '"';
    m_out += key;
    m_out += "\":";
}

void JsonObjectWriter::string(QByteArrayView key, const QString &value)
{
    this->key(key);
    m_out += JSONValue(value).toJson();
}

void JsonObjectWriter::string(QByteArrayView key, const std::optional<QString> &value)
{
    if (value)
        string(key, *value);
}

void JsonObjectWriter::boolean(QByteArrayView key, bool value)
{
    this->key(key);
    m_out += value ? "true" : "false";
}

void JsonObjectWriter::integer(QByteArrayView key, qint64 value)
{
    this->key(key);
    m_out += QByteArray::number(value);
}

void JsonObjectWriter::strings(QByteArrayView key, const QStringList &values)
{
    this->key(key);
    m_out += '[';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_out += ',';
        m_out += JSONValue(values[i]).toJson();
    }
    m_out += ']';
}

void JsonObjectWriter::end()
{
    m_out += '}';
}
