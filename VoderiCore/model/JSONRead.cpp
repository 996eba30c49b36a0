#include "JSONValue.h"

#include "errors/JsonError.h"

#include <QStringDecoder>

#include <simdjson.h>

namespace {

static_assert(JSONValue::maxDepth == simdjson::DEFAULT_MAX_DEPTH, "the reader refuses what the writer refuses");

QString textOf(std::string_view utf8)
{
    // QString::fromUtf8 drops a leading byte-order mark; it is part of the text here.
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

JSONValue convert(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::NULL_VALUE:
        return {};
    case element_type::BOOL:
        return JSONValue(bool(element.get_bool().value_unsafe()));
    case element_type::INT64:
        return JSONValue(double(element.get_int64().value_unsafe()));
    case element_type::UINT64:
        return JSONValue(double(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
        return JSONValue(element.get_double().value_unsafe());
    case element_type::STRING:
        return JSONValue(textOf(element.get_string().value_unsafe()));
    case element_type::ARRAY: {
        const auto array = element.get_array().value_unsafe();
        JSONArray values;
        values.reserve(qsizetype(array.size()));
        for (auto child : array)
            values.append(convert(child));
        return JSONValue(std::move(values));
    }
    case element_type::OBJECT: {
        const auto object = element.get_object().value_unsafe();
        QList<JSONObject::Member> members;
        members.reserve(qsizetype(object.size()));
        for (auto field : object)
            members.append({textOf(field.key), convert(field.value)});
        return JSONValue(JSONObject::fromMembers(std::move(members)));
    }
    }
    return {};
}

// simdjson refuses integers beyond 64 bits; JSON allows them and they read as the nearest
// double. Rewriting each such integer literal as a decimal ("…0" becomes "…0.0") lets simdjson
// read it as a floating-point number.
std::string widenLongIntegers(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            const size_t start = i++;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out.append(text.substr(start, i - start));
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i++;
            while (i < text.size()
                && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == 'e' || text[i] == 'E'
                    || text[i] == '+' || text[i] == '-'))
                ++i;
            const std::string_view literal = text.substr(start, i - start);
            out.append(literal);
            const bool integral = literal.find_first_of(".eE") == std::string_view::npos;
            if (integral && literal.size() >= 19)
                out.append(".0");
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

simdjson::dom::parser &threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

} // namespace

JSONValue JSONValue::parse(QByteArrayView utf8)
{
    auto &parser = threadParser();
    const std::string_view text(utf8.data(), size_t(utf8.size()));
    auto result = parser.parse(simdjson::padded_string(text));
    if (result.error() == simdjson::NUMBER_ERROR)
        result = parser.parse(simdjson::padded_string(widenLongIntegers(text)));
    if (result.error())
        throw JsonError(QString::fromUtf8(simdjson::error_message(result.error())));
    return convert(result.value_unsafe());
}
