#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>

class JSONDocument;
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

    // A text of a read document becomes a QString of its own when copied, so that what is kept of
    // a large document holds only itself.
    JSONValue(const JSONValue &other)
        : m_value(other.m_value.index() == documentTextIndex ? Storage(other.documentText()) : other.m_value)
    { }
    JSONValue(JSONValue &&other) noexcept = default;
    JSONValue &operator=(const JSONValue &other)
    {
        if (this != &other)
            *this = JSONValue(other);
        return *this;
    }
    JSONValue &operator=(JSONValue &&other) noexcept = default;
    ~JSONValue() = default;

    Kind kind() const
    {
        switch (m_value.index()) {
        case documentTextIndex:
            return Kind::String;
        case documentContainerIndex:
            return std::get<DocumentContainer>(m_value).isObject() ? Kind::Object : Kind::Array;
        default:
            return Kind(m_value.index());
        }
    }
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
    friend class JSONReader;
    friend class JSONWriter;

    // A text of a read document: UTF-8 in the document's storage, decoded when asked for. Only
    // the document's own values hold one.
    struct DocumentText
    {
        const char *utf8;
        qsizetype size;
    };

    // An object or array of a read document: its JSONObject, or its elements side by side, in
    // the document's storage. The document's own values borrow it; a copy anywhere else holds a
    // reference to it.
    class DocumentContainer
    {
    public:
        DocumentContainer(JSONDocument *document, const void *data, quint32 count, bool isObject) noexcept
            : m_document(document)
            , m_data(data)
            , m_count(count)
            , m_isObject(isObject)
        { }
        DocumentContainer(const DocumentContainer &other) noexcept
            : m_document(other.m_document)
            , m_data(other.m_data)
            , m_count(other.m_count)
            , m_isObject(other.m_isObject)
            , m_holdsDocument(true)
        {
            retain(m_document);
        }
        DocumentContainer(DocumentContainer &&other) noexcept
            : m_document(other.m_document)
            , m_data(other.m_data)
            , m_count(other.m_count)
            , m_isObject(other.m_isObject)
            , m_holdsDocument(std::exchange(other.m_holdsDocument, false))
        { }
        DocumentContainer &operator=(DocumentContainer other) noexcept
        {
            std::swap(m_document, other.m_document);
            std::swap(m_data, other.m_data);
            std::swap(m_count, other.m_count);
            std::swap(m_isObject, other.m_isObject);
            std::swap(m_holdsDocument, other.m_holdsDocument);
            return *this;
        }
        ~DocumentContainer()
        {
            if (m_holdsDocument)
                release(m_document);
        }

        bool isObject() const { return m_isObject; }
        const JSONObject &object() const { return *static_cast<const JSONObject *>(m_data); }
        std::span<const JSONValue> elements() const { return {static_cast<const JSONValue *>(m_data), m_count}; }

    private:
        static void retain(JSONDocument *document) noexcept;
        static void release(JSONDocument *document) noexcept;

        JSONDocument *m_document;
        const void *m_data;
        quint32 m_count;
        bool m_isObject;
        bool m_holdsDocument = false;
    };

    using Storage = std::variant<QString, double, bool, std::shared_ptr<const JSONObject>,
        std::shared_ptr<const JSONArray>, std::nullptr_t, DocumentText, DocumentContainer>;
    static constexpr std::size_t documentTextIndex = 6;
    static constexpr std::size_t documentContainerIndex = 7;

    explicit JSONValue(DocumentText text)
        : m_value(text)
    { }
    explicit JSONValue(DocumentContainer container)
        : m_value(std::move(container))
    { }

    // UTF-8 that the reader has checked, as it is: a leading byte-order mark stays.
    static QString decodedText(const char *utf8, qsizetype size);
    QString documentText() const;
    // The elements of an array, in place; empty for every other kind.
    std::span<const JSONValue> elements() const;

    Storage m_value = nullptr;
};

#include "JSONObject.h"
