#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class JSONObject;
class JSONValue;
using JSONArray = QList<JSONValue>;

// The JSON tree of every dashboard reply and gateway message. A plain value: copies are
// independent (objects and arrays are shared until nobody else holds them, and never changed in
// place). Lookups and accessors never fail; an unexpected shape reads as null, absent, false, an
// empty list or empty text, so readers fall back to defaults member by member.
class JSONValue
{
public:
    enum class Kind { String, Number, Bool, Object, Array, Null };

    JSONValue() = default;
    JSONValue(std::nullptr_t) { }
    JSONValue(QString text);
    JSONValue(const char *utf8);
    JSONValue(double number);
    JSONValue(int number);
    JSONValue(qint64 number);
    JSONValue(bool value);
    JSONValue(JSONObject object);
    JSONValue(JSONArray array);

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return kind() == Kind::String; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isArray() const { return kind() == Kind::Array; }

    // The member under the key when this is an object that has it; null in every other case.
    const JSONValue &operator[](QAnyStringView key) const;

    std::optional<QString> string() const;
    std::optional<double> number() const;
    // True only for the boolean true.
    bool boolValue() const;
    // The elements of an array; empty for every other kind.
    JSONArray array() const;
    // The members of an object; empty for every other kind.
    const JSONObject &object() const;
    // The readable text of message content: a string as it is, or the string "text" members of an
    // array's object elements joined by line feeds; empty otherwise.
    QString textContent() const;

    // How deep a value may lie in a JSON text: the text's own value is at depth 1, each member or
    // element one deeper than its container. Reading and writing refuse anything deeper, so that
    // all that is written reads back; the limit keeps the recursive reader, writer and tree well
    // within the stack.
    static constexpr int maxDepth = 1024;

    // Reads any JSON text, a bare scalar at the top level included; text comes through unchanged,
    // a leading byte-order mark included. Throws JsonError.
    static JSONValue parse(QByteArrayView utf8);
    // Compact JSON. Throws JsonError for a number that is not finite, for text holding a lone
    // surrogate and for a value deeper than maxDepth: what reading would refuse.
    QByteArray toJson() const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);

    static const JSONValue &null();

private:
    std::variant<QString, double, bool, std::shared_ptr<const JSONObject>, std::shared_ptr<const JSONArray>,
        std::nullptr_t>
        m_value = nullptr;
};

#include "JSONObject.h"
