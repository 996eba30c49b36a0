#include "JSONDocument.h"

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Set once the thread's pool is gone: documents freed after it, as the thread ends, free their
// blocks at once.
thread_local bool blockPoolGone = false;

} // namespace

// The large blocks of the documents freed on a thread, kept for the thread's next documents as the
// parser is kept: given back at each free, a large document's blocks would go back to the system
// and be faulted in again, page by page, at the next read. It keeps at most keptBlockBytes, so a
// read much larger than usual gives the rest back.
class JSONDocument::BlockPool
{
public:
    BlockPool() = default;
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;
    ~BlockPool()
    {
        for (Block *block : m_blocks)
            std::free(block);
        blockPoolGone = true;
    }

    static BlockPool *ofThread()
    {
        if (blockPoolGone)
            return nullptr;
        thread_local BlockPool pool;
        return &pool;
    }

    // The kept block that fits best, if it holds no more than twice the capacity.
    Block *take(std::size_t capacity)
    {
        std::size_t best = m_blocks.size();
        for (std::size_t i = m_blocks.size(); i-- > 0;) {
            const std::size_t held = m_blocks[i]->capacity;
            if (held < capacity || held > 2 * capacity || (best < m_blocks.size() && held >= m_blocks[best]->capacity))
                continue;
            best = i;
            if (held == capacity)
                break;
        }
        if (best == m_blocks.size())
            return nullptr;
        Block *block = m_blocks[best];
        m_blocks[best] = m_blocks.back();
        m_blocks.pop_back();
        m_bytes -= block->capacity;
        return block;
    }

    bool keep(Block *block) noexcept
    {
        if (block->capacity < largestBlockSize || m_bytes + block->capacity > keptBlockBytes)
            return false;
        try {
            m_blocks.push_back(block);
        } catch (const std::bad_alloc &) {
            return false;
        }
        m_bytes += block->capacity;
        return true;
    }

private:
    std::vector<Block *> m_blocks;
    std::size_t m_bytes = 0;
};

JSONDocument::~JSONDocument()
{
    for (Keys *keys = m_keys; keys; keys = keys->next)
        std::destroy_n(keys->at(0), keys->count);
    while (m_block) {
        Block *next = m_block->next;
        freeBlock(m_block);
        m_block = next;
    }
    if (m_large)
        giveBackFreeMemory();
}

void JSONDocument::giveBackFreeMemory() noexcept
{
    malloc_trim(0);
}

void *JSONDocument::roomInNewBlock(std::size_t bytes)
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

void JSONDocument::addKeys(std::size_t count)
{
    // Chunks of keys fit in the blocks of a document's values, but for a reservation.
    constexpr std::size_t largestKeysSize = 512;
    const std::size_t capacity = std::max(count, m_nextKeysSize);
    m_nextKeysSize = std::min(2 * m_nextKeysSize, largestKeysSize);
    m_keys = new (allocate(sizeof(Keys) + capacity * sizeof(QString))) Keys{m_keys, 0, capacity};
}

JSONDocument::Block *JSONDocument::newBlock(std::size_t capacity, Block *next)
{
    Block *block = nullptr;
    if (capacity >= largestBlockSize / 2) {
        if (BlockPool *pool = BlockPool::ofThread())
            block = pool->take(capacity);
    }
    if (!block) {
        void *room = std::malloc(headerSize + capacity);
        if (!room)
            throw std::bad_alloc();
        block = new (room) Block{nullptr, capacity};
    }
    block->next = next;
    return block;
}

void JSONDocument::freeBlock(Block *block) noexcept
{
    BlockPool *pool = BlockPool::ofThread();
    if (!pool || !pool->keep(block))
        std::free(block);
}
