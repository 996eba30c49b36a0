#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// The objects and arrays of one document read on this thread are allocated side by side in
// blocks instead of one heap allocation each; reading a large reply makes tens of thousands of
// them, and freeing them one by one cost as much as the parse. Each node holds a reference to
// its arena, so the blocks go when the last node of the document does, on whatever thread.
// References are taken in batches ahead, one atomic operation per batch.
class JSONNodeArena
{
public:
    JSONNodeArena(const JSONNodeArena &) = delete;
    JSONNodeArena &operator=(const JSONNodeArena &) = delete;

    // The arena that nodes made on this thread come from, if a document is being read.
    static JSONNodeArena *current() { return s_current; }

    // Reading one document: its nodes come from a new arena until the scope ends.
    class Scope
    {
    public:
        Scope()
            : m_previous(s_current)
        {
            s_current = new JSONNodeArena;
        }
        ~Scope()
        {
            JSONNodeArena *arena = s_current;
            s_current = m_previous;
            arena->close();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        JSONNodeArena *m_previous;
    };

    // Room for one node, with a reference to the arena that its release gives back.
    void *allocate(std::size_t bytes)
    {
        bytes = (bytes + alignment - 1) & ~(alignment - 1);
        if (!m_block || m_used + bytes > m_block->capacity)
            newBlock(bytes);
        void *room = reinterpret_cast<unsigned char *>(m_block) + headerSize + m_used;
        m_used += bytes;
        if (m_taken == m_added) {
            m_references.fetch_add(batch, std::memory_order_relaxed);
            m_added += batch;
        }
        ++m_taken;
        return room;
    }

    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    static constexpr std::size_t alignment = alignof(std::max_align_t);
    static constexpr std::size_t firstBlockSize = 256;
    static constexpr std::size_t largestBlockSize = 16 * 1024 - 64;
    static constexpr long batch = 4096;

    // The header of a block; its nodes follow it.
    struct Block
    {
        Block *next;
        std::size_t capacity;
    };

    static constexpr std::size_t headerSize = (sizeof(Block) + alignment - 1) & ~(alignment - 1);

    JSONNodeArena() = default;
    ~JSONNodeArena()
    {
        while (m_block) {
            Block *next = m_block->next;
            std::free(m_block);
            m_block = next;
        }
    }

    // Blocks start small and double up to a limit: a part of a small document may be kept long
    // after the rest (a tool call's arguments are), and then holds its whole arena.
    void newBlock(std::size_t bytes)
    {
        const std::size_t capacity
            = std::max(bytes, m_block ? std::min(2 * m_block->capacity, largestBlockSize) : firstBlockSize);
        void *room = std::malloc(headerSize + capacity);
        if (!room)
            throw std::bad_alloc();
        m_block = new (room) Block{m_block, capacity};
        m_used = 0;
    }

    // Gives back the references taken ahead and not used, and the reading's own.
    void close()
    {
        m_references.fetch_sub(m_added - m_taken, std::memory_order_relaxed);
        release();
    }

    static inline thread_local JSONNodeArena *s_current = nullptr;

    Block *m_block = nullptr;
    std::size_t m_used = 0;
    long m_added = 0;
    long m_taken = 0;
    // One for the reading, one for each node.
    std::atomic<long> m_references{1};
};

// Allocates a shared node (its control block and value together) in an arena.
template <typename T> class JSONNodeAllocator
{
public:
    using value_type = T;

    explicit JSONNodeAllocator(JSONNodeArena *arena)
        : m_arena(arena)
    { }
    template <typename U>
    JSONNodeAllocator(const JSONNodeAllocator<U> &other)
        : m_arena(other.arena())
    { }

    T *allocate(std::size_t count) { return static_cast<T *>(m_arena->allocate(count * sizeof(T))); }
    void deallocate(T *, std::size_t) { m_arena->release(); }

    JSONNodeArena *arena() const { return m_arena; }
    friend bool operator==(const JSONNodeAllocator &a, const JSONNodeAllocator &b) { return a.m_arena == b.m_arena; }

private:
    JSONNodeArena *m_arena;
};
