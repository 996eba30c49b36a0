#include "JSONValue.h"

#include "JSONDocument.h"

#include "errors/JsonError.h"

#include <QScopeGuard>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

static_assert(JSONValue::maxDepth == simdjson::DEFAULT_MAX_DEPTH, "the reader refuses what the writer refuses");
static_assert(alignof(JSONValue) <= JSONDocument::alignment && alignof(JSONObject) <= JSONDocument::alignment
        && alignof(JSONObject::Member) <= JSONDocument::alignment,
    "a document's storage is aligned for its values");

// The keys of one document, each made once. An object's key is guessed first as the one that
// followed the previous key last time: the objects of a document mostly repeat their keys in the
// same order, and the guess saves hashing the key.
class DocumentKeys
{
public:
    struct Key
    {
        QString text;
        std::string_view utf8;
        Key *next = nullptr;
        // Whether `next` comes after this key in an object's order.
        bool ascendsToNext = false;
    };

    using Decode = QString (*)(const char *utf8, qsizetype size);

    DocumentKeys(JSONDocument &document, Decode decode)
        : m_document(document)
        , m_decode(decode)
    { }
    DocumentKeys(const DocumentKeys &) = delete;
    DocumentKeys &operator=(const DocumentKeys &) = delete;
    // The document keeps the texts that its members' keys share.
    ~DocumentKeys()
    {
        for (auto &[utf8, key] : m_keys)
            m_document.keep(std::move(key.text));
    }

    // The key of a member after `previous` (null for an object's first). Sets `relinked` when
    // the guess was wrong.
    Key &after(Key *previous, std::string_view utf8, bool &relinked)
    {
        Key *&next = previous ? previous->next : m_first;
        relinked = !next || next->utf8 != utf8;
        if (relinked) {
            auto found = m_keys.find(utf8);
            if (found == m_keys.end())
                found = m_keys.emplace(utf8, Key{m_decode(utf8.data(), qsizetype(utf8.size())), utf8}).first;
            next = &found->second;
        }
        return *next;
    }

private:
    JSONDocument &m_document;
    Decode m_decode;
    std::unordered_map<std::string_view, Key> m_keys;
    Key *m_first = nullptr;
};

} // namespace

// Turns simdjson's tree into a document's values. Objects whose keys already ascend (as this
// program writes them) skip the sort.
class JSONReader
{
public:
    explicit JSONReader(JSONDocument &document)
        : m_document(document)
        , m_keys(document, &JSONValue::decodedText)
    { }

    JSONValue convert(simdjson::dom::element element);

private:
    // Puts the members in the order of their keys, keeping the last of repeated keys; returns
    // how many are left.
    qsizetype sortMembers(JSONObject::Member *members, qsizetype count);

    JSONDocument &m_document;
    DocumentKeys m_keys;
    std::vector<qsizetype> m_order;
    std::vector<unsigned char> m_moved;
};

JSONValue JSONReader::convert(simdjson::dom::element element)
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
    case element_type::STRING: {
        const std::string_view utf8 = element.get_string().value_unsafe();
        char *text = utf8.empty() ? nullptr : m_document.allocateText(utf8.size());
        if (text)
            std::memcpy(text, utf8.data(), utf8.size());
        return JSONValue(JSONValue::DocumentText{text, qsizetype(utf8.size())});
    }
    case element_type::ARRAY: {
        const auto array = element.get_array().value_unsafe();
        auto *elements = static_cast<JSONValue *>(m_document.allocate(array.size() * sizeof(JSONValue)));
        quint32 count = 0;
        for (auto child : array)
            new (elements + count++) JSONValue(convert(child));
        return JSONValue(JSONValue::DocumentContainer(&m_document, elements, count, false));
    }
    case element_type::OBJECT: {
        const auto object = element.get_object().value_unsafe();
        auto *room = static_cast<unsigned char *>(
            m_document.allocate(sizeof(JSONObject) + object.size() * sizeof(JSONObject::Member)));
        auto *members = reinterpret_cast<JSONObject::Member *>(room + sizeof(JSONObject));
        static_assert(sizeof(JSONObject) % alignof(JSONObject::Member) == 0);
        qsizetype count = 0;
        bool ordered = true;
        DocumentKeys::Key *previous = nullptr;
        for (auto field : object) {
            bool relinked = false;
            DocumentKeys::Key &key = m_keys.after(previous, field.key, relinked);
            if (previous) {
                if (relinked)
                    previous->ascendsToNext = JSONObject::keyBefore(previous->text, key.text);
                ordered = ordered && previous->ascendsToNext;
            }
            previous = &key;
            // The member's key shares the document's text without a reference of its own.
            QStringPrivate &shared = key.text.data_ptr();
            new (members + count++) JSONObject::Member{
                QString(QStringPrivate(shared.d_ptr(), shared.data(), shared.size)), convert(field.value)};
        }
        if (!ordered)
            count = sortMembers(members, count);
        const auto *view = new (room) JSONObject(members, count);
        return JSONValue(JSONValue::DocumentContainer(&m_document, view, quint32(count), true));
    }
    }
    return {};
}

qsizetype JSONReader::sortMembers(JSONObject::Member *members, qsizetype count)
{
    m_order.resize(size_t(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(),
        [members](qsizetype a, qsizetype b) { return JSONObject::keyBefore(members[a].key, members[b].key); });
    // Of each run of equal keys the last stays.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (i + 1 < count && members[m_order[size_t(i)]].key == members[m_order[size_t(i + 1)]].key)
            continue;
        m_order[size_t(kept++)] = m_order[size_t(i)];
    }
    // The members only borrow, so they move as bytes, and those left out need no destruction.
    constexpr size_t memberBytes = sizeof(JSONObject::Member);
    m_moved.resize(size_t(kept) * memberBytes);
    for (qsizetype i = 0; i < kept; ++i)
        std::memcpy(
            m_moved.data() + size_t(i) * memberBytes, static_cast<void *>(members + m_order[size_t(i)]), memberBytes);
    std::memcpy(static_cast<void *>(members), m_moved.data(), m_moved.size());
    return kept;
}

namespace {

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
    // An empty view may have no address, and the parser copies from the address it is given.
    static constexpr char nothing[] = "";
    const std::string_view text(utf8.isEmpty() ? nothing : utf8.data(), size_t(utf8.size()));
    // The parser copies the text into padded room of its own, kept for the next text.
    auto result = parser.parse(text.data(), text.size());
    if (result.error() == simdjson::NUMBER_ERROR) {
        const std::string widened = widenLongIntegers(text);
        result = parser.parse(widened.data(), widened.size());
    }
    if (result.error())
        throw JsonError(QString::fromUtf8(simdjson::error_message(result.error())));
    // The reading holds the document until the tree is built; the tree's copy holds it after.
    JSONDocument *document = new JSONDocument(size_t(utf8.size()));
    const auto reading = qScopeGuard([document] { document->release(); });
    JSONReader reader(*document);
    const JSONValue root = reader.convert(result.value_unsafe());
    return JSONValue(root);
}
