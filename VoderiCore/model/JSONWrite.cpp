/*
 * Turns a JSONValue tree into compact JSON text in UTF-8. toJson() starts a recursive walk, and
 * each level appends to the same byte array, so the text grows strictly in document order. Object
 * keys take the same escaping path as string values. A value that cannot be written throws
 * JsonError out of the whole walk, so the caller gets either complete text or none.
 */
#include "JSONValue.h"

#include "errors/JsonError.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Expects a code point of 0x80 or more, since it has no one-byte form; writeString appends ASCII
// itself. Example: U+20AC skips the first branch and gives E2, then 82, then AC.
void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x800) {
        out.append(char(0xC0 | (codePoint >> 6)));
    } else {
        if (codePoint < 0x10000) {
            out.append(char(0xE0 | (codePoint >> 12)));
        } else {
            out.append(char(0xF0 | (codePoint >> 18)));
            out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        }
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
    }
    out.append(char(0x80 | (codePoint & 0x3F)));
}

void writeString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Each case continues the outer loop, so only units without a two-character escape reach
        // the tests below.
        switch (unit) {
        case u'"':
            out.append("\\\"");
            continue;
        case u'\\':
            out.append("\\\\");
            continue;
        case u'\n':
            out.append("\\n");
            continue;
        case u'\r':
            out.append("\\r");
            continue;
        case u'\t':
            out.append("\\t");
            continue;
        case u'\b':
            out.append("\\b");
            continue;
        case u'\f':
            out.append("\\f");
            continue;
        }
        if (unit < 0x20) {
            out.append("\\u00");
            out.append(hex[unit >> 4]);
            out.append(hex[unit & 0xF]);
        } else if (unit < 0x80) {
            out.append(char(unit));
        } else if (!QChar::isSurrogate(unit)) {
            appendUtf8(out, unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            // The low half is already written; visiting it again would take it for a lone
            // surrogate and throw.
            ++i;
        } else {
            // The reader refuses it, and writing anything in its place would change the value.
            throw JsonError(u"text holding a lone surrogate cannot be written as JSON"_s);
        }
    }
    out.append('"');
}

void writeNumber(QByteArray &out, double number)
{
    if (!std::isfinite(number))
        throw JsonError(QStringLiteral("a number that is not finite cannot be written as JSON"));
    // The shortest text that reads back as the same double; integral values have no fraction,
    // except negative zero, which an integer literal would turn into zero.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    // to_chars writes no terminating zero, so the length has to come from the end pointer it
    // returns.
    out.append(buffer, result.ptr - buffer);
    if (number == 0 && std::signbit(number))
        out.append(".0");
}

} // namespace

// Writes a tree; arrays of a read document are written in place, without a list of copies.
class JSONWriter
{
public:
    static void write(QByteArray &out, const JSONValue &value, int depth);
};

void JSONWriter::write(QByteArray &out, const JSONValue &value, int depth)
{
    // The root counts as level 1 and scalars count too, so a container at maxDepth can be written
    // only when it is empty.
    if (depth > JSONValue::maxDepth)
        throw JsonError(u"a value nested deeper than %1 levels cannot be written as JSON"_s.arg(JSONValue::maxDepth));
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
            write(out, member.value, depth + 1);
        }
        out.append('}');
        return;
    }
    case JSONValue::Kind::Array: {
        out.append('[');
        bool first = true;
        for (const JSONValue &element : value.elements()) {
            if (!first)
                out.append(',');
            first = false;
            write(out, element, depth + 1);
        }
        out.append(']');
        return;
    }
    }
}

QByteArray JSONValue::toJson() const
{
    QByteArray out;
    JSONWriter::write(out, *this, 1);
    return out;
}
