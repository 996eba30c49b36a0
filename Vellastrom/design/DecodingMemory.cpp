#include "design/DecodingMemory.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace {

// Reserved in units of 64 KiB.
constexpr qint64 unitBytes = 64 * 1024;

QSemaphore &freeUnits()
{
    static QSemaphore units(int(DecodingMemory::budget / unitBytes));
    return units;
}

} // namespace

DecodingMemory::DecodingMemory(qint64 bytes)
    : m_units(int(std::clamp<qint64>((bytes + unitBytes - 1) / unitBytes, 1, budget / unitBytes)))
{
    if (freeUnits().tryAcquire(m_units))
        return;
    // A pool thread that waits lets the pool run other work meanwhile.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->releaseThread();
    freeUnits().acquire(m_units);
    pool->reserveThread();
}

DecodingMemory::~DecodingMemory()
{
    freeUnits().release(m_units);
}

qint64 DecodingMemory::available()
{
    return freeUnits().available() * unitBytes;
}
