#include "JSONValue.h"

#include "JSONDocument.h"

#include "errors/JsonError.h"

#include <QScopeGuard>

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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
// The reader walks the tape that simdjson's DOM parse writes (the layout that simdjson documents
// in its tape.md, unchanged since 0.3); a major version may change it.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3, "the tape reader knows simdjson 3's tape");

// Whether two keys are the same. Keys are short: their first and last bytes are compared in
// words that overlap, and only a long key takes a call.
[[gnu::always_inline]] inline bool sameKeyText(std::string_view a, std::string_view b)
{
    const std::size_t size = a.size();
    if (size != b.size())
        return false;
    const auto word = [](const char *bytes, auto kind) {
        decltype(kind) loaded;
        std::memcpy(&loaded, bytes, sizeof loaded);
        return loaded;
    };
    if (size > 16)
        return std::memcmp(a.data(), b.data(), size) == 0;
    if (size >= 8)
        return word(a.data(), std::uint64_t()) == word(b.data(), std::uint64_t())
            && word(a.data() + size - 8, std::uint64_t()) == word(b.data() + size - 8, std::uint64_t());
    if (size >= 4)
        return word(a.data(), std::uint32_t()) == word(b.data(), std::uint32_t())
            && word(a.data() + size - 4, std::uint32_t()) == word(b.data() + size - 4, std::uint32_t());
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The keys of one document, each made once for where it lies: under which chain of keys (array
// elements lie under their array's key). An object's key is guessed first as one of the two that
// followed the previous key there lately, and its first key as the one that came first there
// last time: the objects of one place mostly repeat their keys in the same order or in one of
// two orders (a member that only some of them have), and the guess saves hashing the key.
class DocumentKeys
{
public:
    struct Key
    {
        QString text;
        std::string_view utf8;
        // The key of the object that this key's object lies in; null at the top.
        Key *context = nullptr;
        // The keys that followed this one lately, the latest first.
        Key *next[2] = {nullptr, nullptr};
        // Whether each of `next` comes after this key in an object's order.
        bool ascendsToNext[2] = {false, false};
        // The first key of the object under this key (or in the array under it) lately.
        Key *firstInside = nullptr;
    };

    using Decode = QString (*)(const char *utf8, qsizetype size);
    using Before = bool (*)(const QString &a, const QString &b);

    DocumentKeys(JSONDocument &document, Decode decode, Before before)
        : m_document(document)
        , m_decode(decode)
        , m_before(before)
    { }
    DocumentKeys(const DocumentKeys &) = delete;
    DocumentKeys &operator=(const DocumentKeys &) = delete;
    // The document keeps the texts that its members' keys share.
    ~DocumentKeys()
    {
        for (auto &[place, key] : m_keys)
            m_document.keep(std::move(key.text));
    }

    // The key of the first member of an object under the key `context` (null for one that is
    // under no key).
    Key &first(Key *context, std::string_view utf8)
    {
        Key *&guess = context ? context->firstInside : m_first;
        if (!guess || !sameKeyText(guess->utf8, utf8))
            guess = &placed(context, utf8);
        return *guess;
    }

    // The key of the member after the one under `previous`, and whether it comes after it in
    // an object's order.
    Key &after(Key &previous, std::string_view utf8, bool &ascends)
    {
        if (previous.next[0] && sameKeyText(previous.next[0]->utf8, utf8)) [[likely]] {
            ascends = previous.ascendsToNext[0];
            return *previous.next[0];
        }
        if (!previous.next[1] || !sameKeyText(previous.next[1]->utf8, utf8)) {
            previous.next[1] = &placed(previous.context, utf8);
            previous.ascendsToNext[1] = m_before(previous.text, previous.next[1]->text);
        }
        std::swap(previous.next[0], previous.next[1]);
        std::swap(previous.ascendsToNext[0], previous.ascendsToNext[1]);
        ascends = previous.ascendsToNext[0];
        return *previous.next[0];
    }

private:
    struct Place
    {
        const Key *context;
        std::string_view utf8;
        bool operator==(const Place &) const = default;
    };
    struct PlaceHash
    {
        std::size_t operator()(const Place &place) const noexcept
        {
            return std::hash<std::string_view>()(place.utf8) ^ std::hash<const Key *>()(place.context);
        }
    };

    Key &placed(Key *context, std::string_view utf8)
    {
        auto found = m_keys.find(Place{context, utf8});
        if (found == m_keys.end()) {
            Key key{m_decode(utf8.data(), qsizetype(utf8.size())), utf8, context};
            found = m_keys.emplace(Place{context, utf8}, std::move(key)).first;
        }
        return found->second;
    }

    JSONDocument &m_document;
    Decode m_decode;
    Before m_before;
    std::unordered_map<Place, Key, PlaceHash> m_keys;
    Key *m_first = nullptr;
};

} // namespace

// Turns the tape of simdjson's parse into a document's values, each made in its place: a value
// is a word whose top byte says its kind; a number's bits follow in the next word; a text's word
// holds where its length (32 bits) and then its bytes lie in the string buffer; an array's or
// object's word holds the index after its closing word and how many elements or members it has,
// up to a saturated count. Objects whose keys already ascend (as this program writes them) skip
// the sort.
class JSONReader
{
public:
    JSONReader(JSONDocument &document, const simdjson::dom::document &parsed)
        : m_document(document)
        , m_keys(document, &JSONValue::decodedText, &JSONObject::keyBefore)
        , m_tape(parsed.tape.get())
        , m_strings(parsed.string_buf.get())
    { }

    // The document's own value, the one between the tape's two root words, into a null.
    void readRoot(JSONValue *slot);

private:
    static constexpr std::uint64_t payloadMask = simdjson::internal::JSON_VALUE_MASK;

    // Reads the value at the cursor into the room at `slot` (raw, or a null to be replaced) and
    // moves the cursor past it. `context` is the key that the value is under, itself or as an
    // element of an array. Scalars are read in place, containers by a call.
    [[gnu::always_inline]] inline void read(JSONValue *slot, DocumentKeys::Key *context);
    void readArray(JSONValue *slot, std::uint64_t payload, DocumentKeys::Key *context);
    void readObject(JSONValue *slot, std::uint64_t payload, DocumentKeys::Key *context);
    std::string_view text(std::uint64_t payload) const
    {
        std::uint32_t size = 0;
        std::memcpy(&size, m_strings + payload, sizeof size);
        return {reinterpret_cast<const char *>(m_strings + payload + sizeof size), size};
    }
    // How many elements or members a container with the word's payload has.
    std::size_t count(std::uint64_t payload, bool isObject) const;
    // Puts the members in the order of their keys, keeping the last of repeated keys; returns
    // how many are left.
    qsizetype sortMembers(JSONObject::Member *members, qsizetype count);

    JSONDocument &m_document;
    DocumentKeys m_keys;
    const std::uint64_t *m_tape;
    const std::uint8_t *m_strings;
    std::size_t m_at = 0;
    std::vector<qsizetype> m_order;
    std::vector<unsigned char> m_moved;
};

inline void JSONReader::read(JSONValue *slot, DocumentKeys::Key *context)
{
    const std::uint64_t word = m_tape[m_at++];
    const std::uint64_t payload = word & payloadMask;
    switch (char(word >> 56)) {
    case 'n':
        new (slot) JSONValue();
        return;
    case 't':
        new (slot) JSONValue(true);
        return;
    case 'f':
        new (slot) JSONValue(false);
        return;
    case 'l':
        new (slot) JSONValue(double(std::bit_cast<std::int64_t>(m_tape[m_at++])));
        return;
    case 'u':
        new (slot) JSONValue(double(m_tape[m_at++]));
        return;
    case 'd':
        new (slot) JSONValue(std::bit_cast<double>(m_tape[m_at++]));
        return;
    case '"': {
        const std::string_view utf8 = text(payload);
        char *copy = utf8.empty() ? nullptr : m_document.allocateText(utf8.size());
        if (copy)
            std::memcpy(copy, utf8.data(), utf8.size());
        new (slot) JSONValue(JSONValue::DocumentText{copy, qsizetype(utf8.size())});
        return;
    }
    case '[':
        readArray(slot, payload, context);
        return;
    case '{':
        readObject(slot, payload, context);
        return;
    default:
        throw JsonError(QStringLiteral("the parsed tape holds an unknown word"));
    }
}

void JSONReader::readRoot(JSONValue *slot)
{
    if (char(m_tape[0] >> 56) != 'r')
        throw JsonError(QStringLiteral("the parsed tape has no root"));
    m_at = 1;
    read(slot, nullptr);
}

std::size_t JSONReader::count(std::uint64_t payload, bool isObject) const
{
    const std::size_t counted = std::size_t(payload >> 32) & simdjson::internal::JSON_COUNT_MASK;
    if (counted < simdjson::internal::JSON_COUNT_MASK) [[likely]]
        return counted;
    // The count saturated: count the values up to the closing word.
    std::size_t values = 0;
    const std::size_t closing = std::uint32_t(payload) - 1;
    for (std::size_t at = m_at; at < closing; ++values) {
        const std::uint64_t word = m_tape[at];
        switch (char(word >> 56)) {
        case '[':
        case '{':
            at = std::uint32_t(word);
            break;
        case 'l':
        case 'u':
        case 'd':
            at += 2;
            break;
        default:
            ++at;
        }
    }
    return isObject ? values / 2 : values;
}

void JSONReader::readArray(JSONValue *slot, std::uint64_t payload, DocumentKeys::Key *context)
{
    const std::size_t count = this->count(payload, false);
    auto *elements = static_cast<JSONValue *>(m_document.allocate(count * sizeof(JSONValue)));
    for (std::size_t i = 0; i < count; ++i)
        read(elements + i, context);
    m_at = std::uint32_t(payload);
    new (slot) JSONValue(JSONValue::DocumentContainer(&m_document, elements, quint32(count), false));
}

void JSONReader::readObject(JSONValue *slot, std::uint64_t payload, DocumentKeys::Key *context)
{
    const std::size_t count = this->count(payload, true);
    auto *room
        = static_cast<unsigned char *>(m_document.allocate(sizeof(JSONObject) + count * sizeof(JSONObject::Member)));
    auto *members = reinterpret_cast<JSONObject::Member *>(room + sizeof(JSONObject));
    static_assert(sizeof(JSONObject) % alignof(JSONObject::Member) == 0);
    bool ordered = true;
    DocumentKeys::Key *previous = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view utf8 = text(m_tape[m_at++] & payloadMask);
        DocumentKeys::Key *key = nullptr;
        if (previous) {
            bool ascends = false;
            key = &m_keys.after(*previous, utf8, ascends);
            ordered = ordered && ascends;
        } else {
            key = &m_keys.first(context, utf8);
        }
        previous = key;
        // The member's key shares the document's text without a reference of its own; its
        // value is read into the place of the null it starts with.
        QStringPrivate &shared = key->text.data_ptr();
        JSONObject::Member *member = new (members + i)
            JSONObject::Member{QString(QStringPrivate(shared.d_ptr(), shared.data(), shared.size)), {}};
        read(&member->value, key);
    }
    m_at = std::uint32_t(payload);
    const qsizetype kept = ordered ? qsizetype(count) : sortMembers(members, qsizetype(count));
    const auto *view = new (room) JSONObject(members, kept);
    new (slot) JSONValue(JSONValue::DocumentContainer(&m_document, view, quint32(kept), true));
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

// The parser and the document it parses into, kept for the thread's next text: the parser holds
// padded room that it copies the text into, the document the tape.
struct ThreadParse
{
    simdjson::dom::parser parser;
    simdjson::dom::document parsed;
};

ThreadParse &threadParse()
{
    thread_local ThreadParse parse;
    return parse;
}

} // namespace

JSONValue JSONValue::parse(QByteArrayView utf8)
{
    auto &[parser, parsed] = threadParse();
    // An empty view may have no address, and the parser copies from the address it is given.
    static constexpr char nothing[] = "";
    const std::string_view text(utf8.isEmpty() ? nothing : utf8.data(), size_t(utf8.size()));
    auto error = parser.parse_into_document(parsed, text.data(), text.size()).error();
    if (error == simdjson::NUMBER_ERROR) {
        const std::string widened = widenLongIntegers(text);
        error = parser.parse_into_document(parsed, widened.data(), widened.size()).error();
    }
    if (error)
        throw JsonError(QString::fromUtf8(simdjson::error_message(error)));
    // The reading holds the document until the tree is built; the tree's copy holds it after.
    JSONDocument *document = new JSONDocument(size_t(utf8.size()));
    const auto reading = qScopeGuard([document] { document->release(); });
    JSONReader reader(*document, parsed);
    // The root lies outside the document's storage; it only borrows the document, as the values
    // in the storage do, and its copy holds it.
    JSONValue root;
    reader.readRoot(&root);
    return JSONValue(root);
}
