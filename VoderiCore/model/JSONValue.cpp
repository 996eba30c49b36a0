#include "JSONValue.h"

#include "JSONNodeArena.h"

namespace {

template <typename T> std::shared_ptr<const T> sharedNode(T value)
{
    if (JSONNodeArena *arena = JSONNodeArena::current())
        return std::allocate_shared<const T>(JSONNodeAllocator<const T>(arena), std::move(value));
    return std::make_shared<const T>(std::move(value));
}

} // namespace

JSONValue::JSONValue(QString text)
    : m_value(std::move(text))
{ }

JSONValue::JSONValue(const char *utf8)
    : m_value(QString::fromUtf8(utf8))
{ }

JSONValue::JSONValue(double number)
    : m_value(number)
{ }

JSONValue::JSONValue(int number)
    : m_value(double(number))
{ }

JSONValue::JSONValue(qint64 number)
    : m_value(double(number))
{ }

JSONValue::JSONValue(bool value)
    : m_value(value)
{ }

JSONValue::JSONValue(JSONObject object)
    : m_value(sharedNode(std::move(object)))
{ }

JSONValue::JSONValue(JSONArray array)
    : m_value(sharedNode(std::move(array)))
{ }

const JSONValue &JSONValue::null()
{
    static const JSONValue value;
    return value;
}

const JSONValue &JSONValue::operator[](QAnyStringView key) const
{
    if (const auto *object = std::get_if<std::shared_ptr<const JSONObject>>(&m_value))
        return (*object)->value(key);
    return null();
}

std::optional<QString> JSONValue::string() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

std::optional<double> JSONValue::number() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    return std::nullopt;
}

bool JSONValue::boolValue() const
{
    const auto *value = std::get_if<bool>(&m_value);
    return value && *value;
}

JSONArray JSONValue::array() const
{
    if (const auto *array = std::get_if<std::shared_ptr<const JSONArray>>(&m_value))
        return **array;
    return {};
}

const JSONObject &JSONValue::object() const
{
    if (const auto *object = std::get_if<std::shared_ptr<const JSONObject>>(&m_value))
        return **object;
    static const JSONObject empty;
    return empty;
}

QString JSONValue::textContent() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    const auto *array = std::get_if<std::shared_ptr<const JSONArray>>(&m_value);
    if (!array)
        return {};
    QString joined;
    bool first = true;
    for (const JSONValue &element : **array) {
        if (!element.isObject())
            continue;
        const auto text = element[u"text"].string();
        if (!text)
            continue;
        if (!first)
            joined += u'\n';
        joined += *text;
        first = false;
    }
    return joined;
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.m_value.index() != b.m_value.index())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::String:
        return std::get<QString>(a.m_value) == std::get<QString>(b.m_value);
    case JSONValue::Kind::Number:
        return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case JSONValue::Kind::Bool:
        return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case JSONValue::Kind::Object:
        return a.object() == b.object();
    case JSONValue::Kind::Array:
        return *std::get<std::shared_ptr<const JSONArray>>(a.m_value)
            == *std::get<std::shared_ptr<const JSONArray>>(b.m_value);
    case JSONValue::Kind::Null:
        return true;
    }
    return false;
}
