#include "JSONValue.h"

#include "JSONNodeArena.h"

#include "errors/JsonError.h"

#include <QStringDecoder>

#include <simdjson.h>

#include <immintrin.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Decodes UTF-8 that simdjson has validated into UTF-16 at `out`; returns the end of what it wrote,
// or null for a sequence it leaves to Qt's decoder (none that simdjson passes; the check is cheap).
// ASCII, most of every text, goes sixteen bytes at a time.
char16_t *decodeValidUtf8(const unsigned char *in, const unsigned char *end, char16_t *out)
{
    while (in < end) {
        if (end - in >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            if (_mm_movemask_epi8(bytes) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                in += 16;
                out += 16;
                continue;
            }
        }
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
            continue;
        }
        const auto continuation = [&](ptrdiff_t i) { return in + i < end && (in[i] & 0xC0) == 0x80; };
        if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
            *out++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2)) {
            const char32_t point = ((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F);
            if (point < 0x800 || (point >= 0xD800 && point < 0xE000))
                return nullptr;
            *out++ = char16_t(point);
            in += 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
            const char32_t point
                = ((lead & 0x07) << 18) | ((in[1] & 0x3F) << 12) | ((in[2] & 0x3F) << 6) | (in[3] & 0x3F);
            if (point < 0x10000 || point > 0x10FFFF)
                return nullptr;
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            in += 4;
        } else {
            return nullptr;
        }
    }
    return out;
}

// The texts of one document. A key is made once and shared by every object that has it; short
// values are decoded side by side into shared blocks instead of one allocation each. Every
// QString handed out holds a reference to its key or block, taken from references added ahead in
// batches, one atomic operation each; those not handed out are given back at the end. So a
// reference is never missing, even when a failure unwinds a half-built tree.
class DocumentTexts
{
public:
    // A document's shared texts, each with its terminating zero, take no more UTF-16 units than
    // the document has bytes (each stands between quotes), so the blocks of a small one are small:
    // a part of it may be kept long after the rest, and then holds its whole block.
    explicit DocumentTexts(qsizetype documentBytes)
        : m_unitsLeft(documentBytes)
    { }
    DocumentTexts(const DocumentTexts &) = delete;
    DocumentTexts &operator=(const DocumentTexts &) = delete;

    ~DocumentTexts()
    {
        for (auto &[utf8, key] : m_keys)
            key.references.giveBack();
        for (Block &block : m_blocks) {
            block.references.giveBack();
            if (!block.header->deref())
                QTypedArrayData<char16_t>::deallocate(block.header);
        }
    }

    struct Key;

    // The key of a member after `previous` (null for an object's first), guessed first as the one
    // that followed it last time: the objects of a document mostly repeat their keys in the same
    // order, and the guess saves hashing the key. Sets `relinked` when the guess was wrong.
    Key &keyAfter(Key *previous, std::string_view utf8, bool &relinked)
    {
        Key *&next = previous ? previous->next : m_firstKey;
        relinked = !next || next->utf8 != utf8;
        if (relinked) {
            auto found = m_keys.find(utf8);
            if (found == m_keys.end())
                found = m_keys.emplace(utf8, Key{textOf(utf8), utf8}).first;
            next = &found->second;
        }
        return *next;
    }

    QString text(Key &key)
    {
        QStringPrivate &shared = key.text.data_ptr();
        if (!shared.d_ptr())
            return key.text;
        key.references.take(shared.d_ptr());
        return QString(QStringPrivate(shared.d_ptr(), shared.data(), shared.size));
    }

    QString value(std::string_view utf8)
    {
        // Long texts and those that begin with a byte-order mark get their own allocation.
        const qsizetype length = qsizetype(utf8.size());
        if (length == 0 || length > maximumShared || utf8.starts_with("\xEF\xBB\xBF"))
            return textOf(utf8);
        // UTF-8 never decodes to more UTF-16 units than it has bytes; one more for the
        // terminating zero.
        if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < length + 1)
            newBlock(length + 1);
        Block &block = m_blocks.back();
        char16_t *begin = block.data + block.used;
        const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
        char16_t *end = decodeValidUtf8(bytes, bytes + length, begin);
        if (!end)
            return textOf(utf8);
        *end = u'\0';
        block.used += (end - begin) + 1;
        m_unitsLeft -= (end - begin) + 1;
        block.references.take(block.header);
        return QString(QStringPrivate(block.header, begin, end - begin));
    }

private:
    static constexpr qsizetype maximumShared = 4096;
    static constexpr qsizetype blockSize = 32 * 1024;

    // References to one shared text, added ahead in batches.
    class References
    {
    public:
        void take(QArrayData *header)
        {
            if (m_taken == m_added) {
                header->ref_.fetchAndAddOrdered(batch);
                m_header = header;
                m_added += batch;
            }
            ++m_taken;
        }

        void giveBack()
        {
            if (m_added > m_taken)
                m_header->ref_.fetchAndSubOrdered(m_added - m_taken);
        }

    private:
        static constexpr int batch = 4096;
        QArrayData *m_header = nullptr;
        int m_added = 0;
        int m_taken = 0;
    };

public:
    struct Key
    {
        QString text;
        std::string_view utf8;
        References references = {};
        Key *next = nullptr;
        // Whether `next` comes after this key in an object's order.
        bool ascendsToNext = false;
    };

private:
    struct Block
    {
        QTypedArrayData<char16_t> *header;
        char16_t *data;
        qsizetype used;
        qsizetype capacity;
        References references;
    };

    void newBlock(qsizetype needed)
    {
        const qsizetype capacity = std::clamp(m_unitsLeft, needed, blockSize);
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(capacity);
        if (!header)
            qBadAlloc();
        m_blocks.push_back({header, data, 0, capacity, {}});
    }

    std::unordered_map<std::string_view, Key> m_keys;
    Key *m_firstKey = nullptr;
    std::vector<Block> m_blocks;
    qsizetype m_unitsLeft;
};

} // namespace

// Turns simdjson's tree into JSONValue. Objects whose keys already ascend (as this program
// writes them) skip the sort.
class JSONReader
{
public:
    explicit JSONReader(qsizetype documentBytes)
        : m_texts(documentBytes)
    { }

    JSONValue convert(simdjson::dom::element element);

private:
    // Room for `count` elements, filled in place: a list grown by appends costs more per element.
    template <typename T> static QArrayDataPointer<T> storage(size_t count)
    {
        if (count == 0)
            return {};
        QArrayDataPointer<T> room(QTypedArrayData<T>::allocate(qsizetype(count)));
        if (!room.d)
            qBadAlloc();
        return room;
    }

    DocumentTexts m_texts;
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
    case element_type::STRING:
        return JSONValue(m_texts.value(element.get_string().value_unsafe()));
    case element_type::ARRAY: {
        const auto array = element.get_array().value_unsafe();
        auto values = storage<JSONValue>(array.size());
        for (auto child : array) {
            new (values.data() + values.size) JSONValue(convert(child));
            ++values.size;
        }
        return JSONValue(JSONArray(std::move(values)));
    }
    case element_type::OBJECT: {
        const auto object = element.get_object().value_unsafe();
        auto members = storage<JSONObject::Member>(object.size());
        bool ordered = true;
        DocumentTexts::Key *previous = nullptr;
        for (auto field : object) {
            bool relinked = false;
            DocumentTexts::Key &key = m_texts.keyAfter(previous, field.key, relinked);
            if (previous) {
                if (relinked)
                    previous->ascendsToNext = JSONObject::keyBefore(previous->text, key.text);
                ordered = ordered && previous->ascendsToNext;
            }
            previous = &key;
            new (members.data() + members.size) JSONObject::Member{m_texts.text(key), convert(field.value)};
            ++members.size;
        }
        QList<JSONObject::Member> list(std::move(members));
        return JSONValue(
            ordered ? JSONObject::fromOrderedMembers(std::move(list)) : JSONObject::fromMembers(std::move(list)));
    }
    }
    return {};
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
    const std::string_view text(utf8.data(), size_t(utf8.size()));
    auto result = parser.parse(simdjson::padded_string(text));
    if (result.error() == simdjson::NUMBER_ERROR)
        result = parser.parse(simdjson::padded_string(widenLongIntegers(text)));
    if (result.error())
        throw JsonError(QString::fromUtf8(simdjson::error_message(result.error())));
    const JSONNodeArena::Scope arena;
    JSONReader reader(utf8.size());
    return reader.convert(result.value_unsafe());
}
