/*
 * Builds, reads and compares JSON values whose content is either owned by the value or lies in the
 * storage of a read document. Each accessor tests for the owned form first and then for the
 * document form, so callers see one kind whichever way it is stored. Document text is decoded at
 * the moment it is asked for, and document containers are read in place. Lookups that find nothing
 * return shared static constants, which lets them hand out references without failing.
 */
#include "JSONValue.h"

#include "JSONDocument.h"

#include <QStringDecoder>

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

// Numbers are kept as double, so integers beyond 2^53 may be rounded: 9007199254740993 is stored
// as 9007199254740992.
JSONValue::JSONValue(qint64 number)
    : m_value(double(number))
{ }

JSONValue::JSONValue(bool value)
    : m_value(value)
{ }

// The const shared pointer lets copies of the value share one object, which is sound only because
// nobody changes it in place.
JSONValue::JSONValue(JSONObject object)
    : m_value(std::make_shared<const JSONObject>(std::move(object)))
{ }

JSONValue::JSONValue(JSONArray array)
    : m_value(std::make_shared<const JSONArray>(std::move(array)))
{ }

void JSONValue::DocumentContainer::retain(JSONDocument *document) noexcept
{
    document->retain();
}

void JSONValue::DocumentContainer::release(JSONDocument *document) noexcept
{
    document->release();
}

QString JSONValue::decodedText(const char *utf8, qsizetype size)
{
    // QString::fromUtf8 drops a leading byte-order mark; it is part of the text here.
    if (QByteArrayView(utf8, size).startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8, size));
    }
    return QString::fromUtf8(utf8, size);
}

// Callers must have checked for documentTextIndex first, since std::get throws for any other
// alternative.
QString JSONValue::documentText() const
{
    const auto &text = std::get<DocumentText>(m_value);
    return decodedText(text.utf8, text.size);
}

const JSONValue &JSONValue::null()
{
    static const JSONValue value;
    return value;
}

const JSONValue &JSONValue::operator[](QAnyStringView key) const
{
    if (isObject())
        return object().value(key);
    return null();
}

// Document text is decoded afresh on each call, so keep the result when it is needed repeatedly.
std::optional<QString> JSONValue::string() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    if (m_value.index() == documentTextIndex)
        return documentText();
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

// The span borrows the storage and must not outlive what keeps it alive.
std::span<const JSONValue> JSONValue::elements() const
{
    if (const auto *array = std::get_if<std::shared_ptr<const JSONArray>>(&m_value))
        return {(*array)->constData(), size_t((*array)->size())};
    if (const auto *container = std::get_if<DocumentContainer>(&m_value); container && !container->isObject())
        return container->elements();
    return {};
}

JSONArray JSONValue::array() const
{
    if (const auto *array = std::get_if<std::shared_ptr<const JSONArray>>(&m_value))
        return **array;
    // Copying the elements out of the document decodes its texts and makes nested containers hold
    // a reference to it, so the list can outlive this value.
    const std::span<const JSONValue> elements = this->elements();
    return JSONArray(elements.begin(), elements.end());
}

const JSONObject &JSONValue::object() const
{
    if (const auto *object = std::get_if<std::shared_ptr<const JSONObject>>(&m_value))
        return **object;
    if (const auto *container = std::get_if<DocumentContainer>(&m_value); container && container->isObject())
        return container->object();
    static const JSONObject empty;
    return empty;
}

QString JSONValue::textContent() const
{
    if (isString())
        return *string();
    QString joined;
    // A flag is used because joined may still be empty after an element: the texts "" and "a" give
    // "\na".
    bool first = true;
    for (const JSONValue &element : elements()) {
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
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::String: {
        // Views let document UTF-8 be compared with an owned QString without decoding either into
        // a new string.
        const auto view = [](const JSONValue &value) -> QAnyStringView {
            if (const auto *text = std::get_if<JSONValue::DocumentText>(&value.m_value))
                return QUtf8StringView(text->utf8, text->size);
            return std::get<QString>(value.m_value);
        };
        return QAnyStringView::equal(view(a), view(b));
    }
    case JSONValue::Kind::Number:
        return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case JSONValue::Kind::Bool:
        return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case JSONValue::Kind::Object:
        return a.object() == b.object();
    case JSONValue::Kind::Array: {
        const std::span<const JSONValue> ea = a.elements();
        const std::span<const JSONValue> eb = b.elements();
        // Passing both ends makes arrays of different lengths unequal; elements are compared
        // recursively, in order.
        return std::equal(ea.begin(), ea.end(), eb.begin(), eb.end());
    }
    case JSONValue::Kind::Null:
        return true;
    }
    return false;
}
