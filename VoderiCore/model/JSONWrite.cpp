#include "JSONValue.h"

#include "errors/JsonError.h"

#include <charconv>
#include <cmath>

namespace {

void writeString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void writeNumber(QByteArray &out, double number)
{
    if (!std::isfinite(number))
        throw JsonError(QStringLiteral("a number that is not finite cannot be written as JSON"));
    // The shortest text that reads back as the same double; integral values have no fraction.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr - buffer);
}

void write(QByteArray &out, const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        writeString(out, *value.string());
        return;
    case JSONValue::Kind::Number:
        writeNumber(out, *value.number());
        return;
    case JSONValue::Kind::Bool:
        out.append(value.boolValue() ? "true" : "false");
        return;
    case JSONValue::Kind::Null:
        out.append("null");
        return;
    case JSONValue::Kind::Object: {
        out.append('{');
        bool first = true;
        for (const auto &member : value.object()) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, member.key);
            out.append(':');
            write(out, member.value);
        }
        out.append('}');
        return;
    }
    case JSONValue::Kind::Array: {
        out.append('[');
        bool first = true;
        for (const auto &element : value.array()) {
            if (!first)
                out.append(',');
            first = false;
            write(out, element);
        }
        out.append(']');
        return;
    }
    }
}

} // namespace

QByteArray JSONValue::toJson() const
{
    QByteArray out;
    write(out, *this);
    return out;
}
