#pragma once

#include <QtGlobal>

// The memory that the pictures being decoded at once may take together. A decoding reserves what
// it takes before it starts and gives it back when it ends; one that would pass what is left waits
// on its worker thread until others end (the thread pool starts another thread meanwhile), so
// several large pictures read at once take no more than one budget.
class DecodingMemory
{
public:
    static constexpr qint64 budget = 128 * 1024 * 1024;

    // Waits until `bytes` (at most the budget) are free and holds them while it lives.
    explicit DecodingMemory(qint64 bytes);
    ~DecodingMemory();

    DecodingMemory(const DecodingMemory &) = delete;
    DecodingMemory &operator=(const DecodingMemory &) = delete;

    // What is free now.
    static qint64 available();

private:
    int m_units;
};
