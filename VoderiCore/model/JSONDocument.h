#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>

// The storage of one read document: its objects' members, its arrays' elements, its texts and
// its keys lie side by side in a few blocks, and its keys are made once. Freeing the document
// frees its blocks; what lies in them is never destroyed one by one (the values there only borrow
// the document and its keys), but for the keys. A container copied out of the document holds a
// reference to it, so the document goes with the last of them, on whatever thread.
class JSONDocument
{
public:
    // Blocks are sized by the document's length: a part kept from a small document (a tool
    // call's arguments) keeps every block of it.
    explicit JSONDocument(std::size_t documentBytes)
        : m_nextBlockSize(std::clamp<std::size_t>(documentBytes * 6, firstBlockSize, largestBlockSize))
        , m_large(documentBytes > usualBytes)
    { }
    JSONDocument(const JSONDocument &) = delete;
    JSONDocument &operator=(const JSONDocument &) = delete;

    // The alignment of every value that the document holds (texts need none).
    static constexpr std::size_t alignment = alignof(void *);
    // The largest text of a usual read (a history page is a few MB): a thread keeps the room that
    // reading such a text takes for its next read, and gives back what a larger one took.
    static constexpr std::size_t usualBytes = 8 << 20;
    // How much of the large blocks of the documents freed on a thread it keeps for its next
    // documents.
    static constexpr std::size_t keptBlockBytes = 12 << 20;
    // Gives the heap's free pages back to the system, after a read larger than usual: freed in
    // the middle of the heap, they would stay with the process.
    static void giveBackFreeMemory() noexcept;

    // Room for `bytes` at that alignment.
    void *allocate(std::size_t bytes)
    {
        m_used = (m_used + alignment - 1) & ~(alignment - 1);
        return room(bytes);
    }

    // Room for a text, which needs no alignment.
    char *allocateText(std::size_t bytes) { return static_cast<char *>(room(bytes)); }

    // Keeps a key text for as long as the document lives: its members' keys share it without a
    // reference of their own.
    const QString &keep(QString key)
    {
        if (!m_keys || m_keys->count == m_keys->capacity) [[unlikely]]
            addKeys(0);
        return *new (m_keys->at(m_keys->count++)) QString(std::move(key));
    }
    // Makes room for `count` more keys at once.
    void reserveKeys(std::size_t count)
    {
        if (!m_keys || m_keys->capacity - m_keys->count < count)
            addKeys(count);
    }

    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    // The header of a block; its contents follow it.
    struct Block
    {
        Block *next;
        std::size_t capacity;
    };
    class BlockPool;

    static constexpr std::size_t firstBlockSize = 256;
    static constexpr std::size_t largestBlockSize = 64 * 1024 - 64;
    static constexpr std::size_t headerSize = (sizeof(Block) + alignment - 1) & ~(alignment - 1);
    static_assert(alignof(std::max_align_t) % alignment == 0, "blocks from malloc are aligned for the values");

    // Keys side by side in a block, after this header.
    struct Keys
    {
        Keys *next;
        std::size_t count;
        std::size_t capacity;

        QString *at(std::size_t index)
        {
            return reinterpret_cast<QString *>(reinterpret_cast<unsigned char *>(this) + sizeof(Keys)) + index;
        }
    };
    static_assert(sizeof(Keys) % alignof(QString) == 0 && alignof(QString) <= alignment);

    ~JSONDocument();

    void *room(std::size_t bytes)
    {
        if (m_block && m_used + bytes <= m_block->capacity) [[likely]] {
            void *room = reinterpret_cast<unsigned char *>(m_block) + headerSize + m_used;
            m_used += bytes;
            return room;
        }
        return roomInNewBlock(bytes);
    }

    [[gnu::noinline]] void *roomInNewBlock(std::size_t bytes);
    [[gnu::noinline]] void addKeys(std::size_t count);
    // A block from the thread's kept blocks, else a new one.
    static Block *newBlock(std::size_t capacity, Block *next);
    // Into the thread's kept blocks, unless they are full.
    static void freeBlock(Block *block) noexcept;

    Block *m_block = nullptr;
    std::size_t m_used = 0;
    std::size_t m_nextBlockSize;
    Keys *m_keys = nullptr;
    std::size_t m_nextKeysSize = 16;
    bool m_large;
    // One for the reading, then one for each container copied out of the document.
    std::atomic<long> m_references{1};
};
