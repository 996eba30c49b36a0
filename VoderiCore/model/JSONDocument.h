#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

// The storage of one read document: its objects' members, its arrays' elements and its texts
// lie side by side in a few blocks, and its keys are made once. Freeing the document frees its
// blocks; what lies in them is never destroyed one by one (the values there only borrow the
// document and its keys). A container copied out of the document holds a reference to it, so
// the document goes with the last of them, on whatever thread.
class JSONDocument
{
public:
    // Blocks are sized by the document's length: a part kept from a small document (a tool
    // call's arguments) keeps every block of it.
    explicit JSONDocument(std::size_t documentBytes)
        : m_nextBlockSize(std::clamp<std::size_t>(documentBytes * 6, firstBlockSize, largestBlockSize))
    { }
    JSONDocument(const JSONDocument &) = delete;
    JSONDocument &operator=(const JSONDocument &) = delete;

    // The alignment of every value that the document holds (texts need none).
    static constexpr std::size_t alignment = alignof(void *);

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
    void keep(QString key) { m_keys.push_back(std::move(key)); }
    void reserveKeys(std::size_t count) { m_keys.reserve(m_keys.size() + count); }
    const QString &lastKept() const { return m_keys.back(); }

    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    static constexpr std::size_t firstBlockSize = 256;
    static constexpr std::size_t largestBlockSize = 64 * 1024 - 64;

    // The header of a block; its contents follow it.
    struct Block
    {
        Block *next;
        std::size_t capacity;
    };

    static constexpr std::size_t headerSize = (sizeof(Block) + alignment - 1) & ~(alignment - 1);
    static_assert(alignof(std::max_align_t) % alignment == 0, "blocks from malloc are aligned for the values");

    ~JSONDocument()
    {
        while (m_block) {
            Block *next = m_block->next;
            std::free(m_block);
            m_block = next;
        }
    }

    void *room(std::size_t bytes)
    {
        if (m_block && m_used + bytes <= m_block->capacity) [[likely]] {
            void *room = reinterpret_cast<unsigned char *>(m_block) + headerSize + m_used;
            m_used += bytes;
            return room;
        }
        return roomInNewBlock(bytes);
    }

    [[gnu::noinline]] void *roomInNewBlock(std::size_t bytes)
    {
        // A large value gets a block of its own behind the current one, which stays in use.
        if (m_block && bytes > largestBlockSize / 4) {
            Block *own = newBlock(bytes, m_block->next);
            m_block->next = own;
            return reinterpret_cast<unsigned char *>(own) + headerSize;
        }
        const std::size_t capacity = std::max(bytes, m_nextBlockSize);
        m_nextBlockSize = std::min(2 * m_nextBlockSize, largestBlockSize);
        m_block = newBlock(capacity, m_block);
        m_used = bytes;
        return reinterpret_cast<unsigned char *>(m_block) + headerSize;
    }

    static Block *newBlock(std::size_t capacity, Block *next)
    {
        void *room = std::malloc(headerSize + capacity);
        if (!room)
            throw std::bad_alloc();
        return new (room) Block{next, capacity};
    }

    Block *m_block = nullptr;
    std::size_t m_used = 0;
    std::size_t m_nextBlockSize;
    std::vector<QString> m_keys;
    // One for the reading, then one for each container copied out of the document.
    std::atomic<long> m_references{1};
};
