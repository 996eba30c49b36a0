#include "JSONValue.h"

#include "JSONDocument.h"

#include "errors/JsonError.h"

#include <QScopeGuard>

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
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

// The keys of one document, each made once for the level of objects where it lies (the members
// of the top object are at level 0, those of an object that is a member's value at level 1, and
// so on; arrays add no level). The objects of one level mostly share their keys, whether they are
// the records of a list or the values of a map keyed by ids. An object's key is guessed first as
// one of the two that followed the previous key there lately, and its first key as the one that
// came first at its level last time: the objects of one level mostly repeat their keys in the
// same order or in one of two orders (a member that only some of them have), and the guess saves
// hashing the key. A key not guessed is looked up in one flat table. A level, or a document, that
// has made many keys already makes no more: the keys it meets after that (the ids of a large map,
// which do not come again) are each decoded for their member alone.
class DocumentKeys
{
public:
    struct Key
    {
        QString text;
        std::string_view utf8;
        int level = 0;
        // The keys that followed this one lately, the latest first, and whether each sorts after
        // this one.
        Key *next[2] = {nullptr, nullptr};
        bool nextAscends[2] = {false, false};
    };

    // What the keys of a document need only while it is read, kept for the thread's next
    // document.
    struct Room
    {
        struct Slot
        {
            // The read that the slot belongs to; a slot of another is empty.
            std::uint32_t read = 0;
            std::uint32_t key = 0;
        };
        std::vector<Slot> slots;
        std::uint32_t read = 0;
        std::vector<std::unique_ptr<Key[]>> chunks;
        // By level: the first key of the object read there last, and how many keys were made.
        std::vector<Key *> firsts;
        std::vector<std::uint32_t> made;
    };

    using Decode = QString (*)(const char *utf8, qsizetype size);

    DocumentKeys(JSONDocument &document, Room &room, Decode decode)
        : m_document(document)
        , m_room(room)
        , m_decode(decode)
    {
        if (++m_room.read == 0) {
            std::fill(m_room.slots.begin(), m_room.slots.end(), Room::Slot{});
            m_room.read = 1;
        }
        std::fill(m_room.firsts.begin(), m_room.firsts.end(), nullptr);
        std::fill(m_room.made.begin(), m_room.made.end(), 0);
    }
    DocumentKeys(const DocumentKeys &) = delete;
    DocumentKeys &operator=(const DocumentKeys &) = delete;
    // The document keeps the texts that its members' keys share.
    ~DocumentKeys()
    {
        m_document.reserveKeys(m_count);
        for (std::uint32_t index = 0; index < m_count; ++index) {
            Key &key = keyAt(index);
            m_document.keep(std::move(key.text));
            key.next[0] = key.next[1] = nullptr;
        }
    }

    // The key of the first member of an object at the level; null when the level makes no more.
    [[gnu::always_inline]] Key *first(int level, std::string_view utf8)
    {
        if (std::size_t(level) >= m_room.firsts.size()) [[unlikely]] {
            m_room.firsts.resize(std::size_t(level) + 1, nullptr);
            m_room.made.resize(std::size_t(level) + 1, 0);
        }
        Key *&guess = m_room.firsts[std::size_t(level)];
        if (!guess || !sameKeyText(guess->utf8, utf8))
            guess = placed(level, utf8);
        return guess;
    }

    // The key of a member after one that has none, or null.
    Key *find(int level, std::string_view utf8) { return placed(level, utf8); }

    // The key of the member after the one under `previous`, or null; `ascends` says whether it
    // sorts after the previous one.
    [[gnu::always_inline]] Key *after(Key &previous, std::string_view utf8, bool &ascends)
    {
        if (previous.next[0] && sameKeyText(previous.next[0]->utf8, utf8)) [[likely]] {
            ascends = previous.nextAscends[0];
            return previous.next[0];
        }
        if (!previous.next[1] || !sameKeyText(previous.next[1]->utf8, utf8)) {
            ascends = previous.utf8 < utf8;
            Key *key = placed(previous.level, utf8);
            if (!key)
                return nullptr;
            previous.next[1] = key;
            previous.nextAscends[1] = ascends;
        }
        std::swap(previous.next[0], previous.next[1]);
        std::swap(previous.nextAscends[0], previous.nextAscends[1]);
        ascends = previous.nextAscends[0];
        return previous.next[0];
    }

    // The text of a key that has no place, kept by the document.
    const QString &unplaced(std::string_view utf8)
    {
        return m_document.keep(m_decode(utf8.data(), qsizetype(utf8.size())));
    }

private:
    using Slot = Room::Slot;

    static constexpr std::uint32_t chunkSize = 1024;
    // The most keys a document makes, and a level of it.
    static constexpr std::uint32_t documentKeys = 64 * chunkSize;
    static constexpr std::uint32_t levelKeys = 4 * chunkSize;

    static std::size_t hashOf(int level, std::string_view utf8)
    {
        return std::hash<std::string_view>()(utf8) ^ (std::size_t(level) * 0x9E3779B97F4A7C15u);
    }

    Key &keyAt(std::uint32_t index) { return m_room.chunks[index / chunkSize][index % chunkSize]; }

    Key *placed(int level, std::string_view utf8)
    {
        const std::size_t hash = hashOf(level, utf8);
        if (!m_room.slots.empty()) {
            const std::size_t mask = m_room.slots.size() - 1;
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const Slot &slot = m_room.slots[at];
                if (slot.read != m_room.read)
                    break;
                Key &key = keyAt(slot.key);
                if (key.level == level && sameKeyText(key.utf8, utf8))
                    return &key;
            }
        }
        std::uint32_t &levelMade = m_room.made[std::size_t(level)];
        if (m_count == documentKeys || levelMade == levelKeys)
            return nullptr;
        ++levelMade;
        if (2 * (std::size_t(m_count) + 1) > m_room.slots.size())
            grow();
        Key &key = made(level, utf8);
        insert(hash, m_count - 1);
        return &key;
    }

    void insert(std::size_t hash, std::uint32_t index)
    {
        const std::size_t mask = m_room.slots.size() - 1;
        std::size_t at = hash & mask;
        while (m_room.slots[at].read == m_room.read)
            at = (at + 1) & mask;
        m_room.slots[at] = Slot{m_room.read, index};
    }

    Key &made(int level, std::string_view utf8)
    {
        if (m_count / chunkSize == m_room.chunks.size())
            m_room.chunks.push_back(std::make_unique<Key[]>(chunkSize));
        Key &key = keyAt(m_count++);
        key.text = m_decode(utf8.data(), qsizetype(utf8.size()));
        key.utf8 = utf8;
        key.level = level;
        return key;
    }

    void grow()
    {
        m_room.slots.assign(std::max<std::size_t>(1024, 2 * m_room.slots.size()), Slot{});
        for (std::uint32_t index = 0; index < m_count; ++index) {
            const Key &key = keyAt(index);
            insert(hashOf(key.level, key.utf8), index);
        }
    }

    JSONDocument &m_document;
    Room &m_room;
    Decode m_decode;
    std::uint32_t m_count = 0;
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
    // A member of an object being read: where its key lies on the tape, its place among the
    // object's members, and the key's first eight bytes, big-endian and zero-padded, once the
    // members are sorted.
    struct Ordered
    {
        std::uint64_t prefix;
        std::uint32_t keyAt;
        std::uint32_t member;
    };
    // What reading needs only while it reads, kept for the thread's next document: asking the
    // system for it anew, page by page, would cost a large document more than its reading.
    struct Room
    {
        DocumentKeys::Room keys;
        // The members of the large objects being read, outermost first, then those of an object
        // being sorted.
        std::vector<Ordered> order;
        // A small object's members while they are put in order.
        std::vector<unsigned char> moved;
    };

    JSONReader(JSONDocument &document, const simdjson::dom::document &parsed, Room &room)
        : m_document(document)
        , m_keys(document, room.keys, &JSONValue::decodedText)
        , m_tape(parsed.tape.get())
        , m_strings(parsed.string_buf.get())
        , m_order(room.order)
        , m_moved(room.moved)
    {
        m_order.clear();
    }

    // The document's own value, the one between the tape's two root words, into a null.
    void readRoot(JSONValue *slot);

private:
    static constexpr std::uint64_t payloadMask = simdjson::internal::JSON_VALUE_MASK;
    // An object with more members has its keys sorted before its values are read, each into its
    // place: moving them after would reach all over a large object's room at random.
    static constexpr std::size_t largeObjectMembers = 4096;
    // The mark of a member left out of its object after sorting.
    static constexpr std::uint64_t leftOut = 1;

    // Reads the value at the cursor into the room at `slot` (raw, or a null to be replaced) and
    // moves the cursor past it. `level` is the level of objects that an object read there has its
    // keys at (DocumentKeys). Scalars are read in place, containers by a call.
    [[gnu::always_inline]] inline void read(JSONValue *slot, int level);
    void readArray(JSONValue *slot, std::uint64_t payload, int level);
    void readObject(JSONValue *slot, std::uint64_t payload, int level);
    // Reads the object's members at the cursor in their order; returns whether their keys ascend.
    bool readMembers(JSONObject::Member *members, std::size_t count, int level);
    // Reads the object's members at the cursor in the order of their keys, keeping the last of
    // repeated keys; returns how many are kept.
    std::size_t readMembersSorted(JSONObject::Member *members, std::size_t count, int level);
    // Reads the member with that key (null for a key not made) at the cursor into `member`;
    // returns the key.
    [[gnu::always_inline]] inline DocumentKeys::Key *readMember(
        JSONObject::Member *member, std::string_view utf8, DocumentKeys::Key *key, int level);
    std::string_view text(std::uint64_t payload) const
    {
        std::uint32_t size = 0;
        std::memcpy(&size, m_strings + payload, sizeof size);
        return {reinterpret_cast<const char *>(m_strings + payload + sizeof size), size};
    }
    std::string_view keyText(std::uint32_t keyAt) const { return text(m_tape[keyAt] & payloadMask); }
    // The index after the value at `at`.
    std::size_t after(std::size_t at) const;
    // How many elements or members a container with the word's payload has.
    std::size_t count(std::uint64_t payload, bool isObject) const;
    // Sorts the members recorded in m_order from `first` on by their keys, and marks all but the
    // last of repeated keys as left out; returns how many are kept.
    std::size_t sortKeys(std::size_t first, std::size_t count);
    // Records in m_order the members of an object whose first key is at `keysAt`.
    void recordMembers(std::size_t keysAt, std::size_t count);
    // Puts the members just read, whose first key is at `keysAt`, in the order of their keys,
    // keeping the last of repeated keys; returns how many are left.
    std::size_t sortMembers(JSONObject::Member *members, std::size_t keysAt, std::size_t count);

    JSONDocument &m_document;
    DocumentKeys m_keys;
    const std::uint64_t *m_tape;
    const std::uint8_t *m_strings;
    std::size_t m_at = 0;
    std::vector<Ordered> &m_order;
    std::vector<unsigned char> &m_moved;
};

inline void JSONReader::read(JSONValue *slot, int level)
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
        readArray(slot, payload, level);
        return;
    case '{':
        readObject(slot, payload, level);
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
    read(slot, 0);
}

std::size_t JSONReader::after(std::size_t at) const
{
    const std::uint64_t word = m_tape[at];
    switch (char(word >> 56)) {
    case '[':
    case '{':
        return std::uint32_t(word);
    case 'l':
    case 'u':
    case 'd':
        return at + 2;
    default:
        return at + 1;
    }
}

std::size_t JSONReader::count(std::uint64_t payload, bool isObject) const
{
    const std::size_t counted = std::size_t(payload >> 32) & simdjson::internal::JSON_COUNT_MASK;
    if (counted < simdjson::internal::JSON_COUNT_MASK) [[likely]]
        return counted;
    // The count saturated: count the values up to the closing word.
    std::size_t values = 0;
    const std::size_t closing = std::uint32_t(payload) - 1;
    for (std::size_t at = m_at; at < closing; at = after(at))
        ++values;
    return isObject ? values / 2 : values;
}

void JSONReader::readArray(JSONValue *slot, std::uint64_t payload, int level)
{
    const std::size_t count = this->count(payload, false);
    auto *elements = static_cast<JSONValue *>(m_document.allocate(count * sizeof(JSONValue)));
    for (std::size_t i = 0; i < count; ++i)
        read(elements + i, level);
    m_at = std::uint32_t(payload);
    new (slot) JSONValue(JSONValue::DocumentContainer(&m_document, elements, quint32(count), false));
}

void JSONReader::readObject(JSONValue *slot, std::uint64_t payload, int level)
{
    const std::size_t count = this->count(payload, true);
    auto *room
        = static_cast<unsigned char *>(m_document.allocate(sizeof(JSONObject) + count * sizeof(JSONObject::Member)));
    auto *members = reinterpret_cast<JSONObject::Member *>(room + sizeof(JSONObject));
    static_assert(sizeof(JSONObject) % alignof(JSONObject::Member) == 0);
    // The members of objects inside this one's values are recorded after its own, and dropped
    // again once read.
    const std::size_t first = m_order.size();
    const std::size_t keysAt = m_at;
    std::size_t kept = count;
    if (count > largeObjectMembers) [[unlikely]]
        kept = readMembersSorted(members, count, level);
    else if (!readMembers(members, count, level))
        kept = sortMembers(members, keysAt, count);
    m_order.resize(first);
    m_at = std::uint32_t(payload);
    const auto *view = new (room) JSONObject(members, qsizetype(kept));
    new (slot) JSONValue(JSONValue::DocumentContainer(&m_document, view, quint32(kept), true));
}

inline DocumentKeys::Key *JSONReader::readMember(
    JSONObject::Member *member, std::string_view utf8, DocumentKeys::Key *key, int level)
{
    // The member's key shares the document's text without a reference of its own; its value is
    // read into the place of the null it starts with.
    QStringPrivate &shared = const_cast<QString &>(key ? key->text : m_keys.unplaced(utf8)).data_ptr();
    new (member) JSONObject::Member{QString(QStringPrivate(shared.d_ptr(), shared.data(), shared.size)), {}};
    read(&member->value, level + 1);
    return key;
}

bool JSONReader::readMembers(JSONObject::Member *members, std::size_t count, int level)
{
    // Keys in UTF-8 order as their code points do; a key that follows a made key knows whether
    // it sorts after it.
    bool ordered = true;
    DocumentKeys::Key *previous = nullptr;
    std::string_view previousUtf8;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view utf8 = keyText(std::uint32_t(m_at++));
        bool ascends = true;
        DocumentKeys::Key *key = nullptr;
        if (previous) {
            key = m_keys.after(*previous, utf8, ascends);
        } else if (i == 0) {
            key = m_keys.first(level, utf8);
        } else {
            ascends = previousUtf8 < utf8;
            key = m_keys.find(level, utf8);
        }
        ordered = ordered && ascends;
        previousUtf8 = utf8;
        previous = readMember(members + i, utf8, key, level);
    }
    return ordered;
}

void JSONReader::recordMembers(std::size_t keysAt, std::size_t count)
{
    for (std::size_t i = 0, at = keysAt; i < count; ++i, at = after(at + 1))
        m_order.push_back(Ordered{0, std::uint32_t(at), std::uint32_t(i)});
}

std::size_t JSONReader::readMembersSorted(JSONObject::Member *members, std::size_t count, int level)
{
    const std::size_t first = m_order.size();
    recordMembers(m_at, count);
    const std::size_t kept = sortKeys(first, count);
    DocumentKeys::Key *previous = nullptr;
    bool ascends = true;
    std::size_t placed = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        // Read by value: reading a member's value records more members, which may move the list.
        const Ordered member = m_order[i];
        if (member.prefix & leftOut)
            continue;
        const std::string_view utf8 = keyText(member.keyAt);
        DocumentKeys::Key *key = previous ? m_keys.after(*previous, utf8, ascends)
            : placed == 0                 ? m_keys.first(level, utf8)
                                          : m_keys.find(level, utf8);
        m_at = member.keyAt + 1;
        previous = readMember(members + placed++, utf8, key, level);
    }
    return kept;
}

std::size_t JSONReader::sortKeys(std::size_t first, std::size_t count)
{
    // Keys in UTF-8 sort as their code points do. They are compared by their first bytes first,
    // held side by side, and only on a tie in the parser's string buffer: the key texts lie
    // spread over it, and a large object's sort would reach into them n log n times.
    const auto begin = m_order.begin() + std::ptrdiff_t(first);
    const auto end = begin + std::ptrdiff_t(count);
    for (auto member = begin; member != end; ++member) {
        const std::string_view key = keyText(member->keyAt);
        unsigned char bytes[8] = {};
        std::memcpy(bytes, key.data(), std::min<std::size_t>(key.size(), sizeof bytes));
        std::uint64_t prefix = 0;
        for (const unsigned char byte : bytes)
            prefix = prefix << 8 | byte;
        member->prefix = prefix;
    }
    const auto before = [this](const Ordered &a, const Ordered &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (const int order = keyText(a.keyAt).compare(keyText(b.keyAt)))
            return order < 0;
        return a.member < b.member;
    };
    std::sort(begin, end, before);
    // Of each run of equal keys the last stays. The prefixes are not needed after that: they
    // mark the members left out.
    std::size_t kept = 0;
    for (auto member = begin; member != end; ++member) {
        const auto next = member + 1;
        const bool repeated
            = next != end && next->prefix == member->prefix && keyText(next->keyAt) == keyText(member->keyAt);
        member->prefix = repeated ? leftOut : 0;
        kept += repeated ? 0 : 1;
    }
    return kept;
}

std::size_t JSONReader::sortMembers(JSONObject::Member *members, std::size_t keysAt, std::size_t count)
{
    const std::size_t first = m_order.size();
    recordMembers(keysAt, count);
    const std::size_t kept = sortKeys(first, count);
    // The members only borrow, so they move as bytes, and those left out need no destruction.
    constexpr std::size_t memberBytes = sizeof(JSONObject::Member);
    m_moved.resize(kept * memberBytes);
    unsigned char *to = m_moved.data();
    for (std::size_t i = first; i < first + count; ++i) {
        if (m_order[i].prefix & leftOut)
            continue;
        std::memcpy(to, static_cast<void *>(members + m_order[i].member), memberBytes);
        to += memberBytes;
    }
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

// The parser, the document it parses into and the reader's room, kept for the thread's next text:
// the parser holds padded room that it copies the text into, the document the tape. They keep
// room for texts of a usual size; after a larger one they give theirs back, so that one large read
// does not hold its memory for as long as the thread lives.
struct ThreadParse
{
    simdjson::dom::parser parser;
    simdjson::dom::document parsed;
    JSONReader::Room room;

    void giveBackLargeRoom()
    {
        constexpr std::size_t usualBytes = JSONDocument::usualBytes;
        bool gaveBack = false;
        const auto keepUsual = [&gaveBack](auto &list) {
            using List = std::decay_t<decltype(list)>;
            if (list.capacity() * sizeof(typename List::value_type) > usualBytes) {
                List().swap(list);
                gaveBack = true;
            }
        };
        keepUsual(room.order);
        if (parser.capacity() > usualBytes) {
            parser = simdjson::dom::parser();
            parsed = simdjson::dom::document();
            gaveBack = true;
        }
        if (gaveBack)
            JSONDocument::giveBackFreeMemory();
    }
};

ThreadParse &threadParse()
{
    thread_local ThreadParse parse;
    return parse;
}

} // namespace

JSONValue JSONValue::parse(QByteArrayView utf8)
{
    ThreadParse &thread = threadParse();
    const auto givingBack = qScopeGuard([&thread] { thread.giveBackLargeRoom(); });
    auto &[parser, parsed, room] = thread;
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
    JSONReader reader(*document, parsed, room);
    // The root lies outside the document's storage; it only borrows the document, as the values
    // in the storage do, and its copy holds it.
    JSONValue root;
    reader.readRoot(&root);
    return JSONValue(root);
}
