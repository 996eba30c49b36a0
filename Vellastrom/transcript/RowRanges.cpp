/*
 * Keeps a set of row positions as sorted half-open ranges with gaps between them. insert() and
 * remove() change the membership of one position without renumbering the others, while splice()
 * renumbers after rows were replaced. Each restores the ordering and the gaps, which the binary
 * searches rely on.
 */
#include "transcript/RowRanges.h"

#include <algorithm>

// Each range is cut into its part before `from` and its part after `oldTo`, the latter shifted.
// For [2,6) and splice(3, 5, 9) the shift is 4, giving [2,3) and [9,10). With splice(3, 5, 3) the
// parts become [2,3) and [3,4), which add() joins into [2,4).
void RowRanges::splice(qsizetype from, qsizetype oldTo, qsizetype newTo)
{
    const qsizetype shift = newTo - oldTo;
    QList<Range> moved;
    moved.reserve(m_ranges.size() + 1);
    const auto add = [&](qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        if (!moved.isEmpty() && moved.constLast().second == begin)
            moved.last().second = end;
        else
            moved.append({begin, end});
    };
    for (const auto &[begin, end] : std::as_const(m_ranges)) {
        add(begin, std::min(end, from));
        add(std::max(begin, oldTo) + shift, end + shift);
    }
    m_ranges = std::move(moved);
}

void RowRanges::insert(qsizetype position)
{
    // The first range that ends after the position.
    auto next = std::upper_bound(m_ranges.begin(), m_ranges.end(), position,
        [](qsizetype wanted, const Range &range) { return wanted < range.second; });
    if (next != m_ranges.end() && next->first <= position)
        return;
    // Inserting 4 between [2,4) and [5,7) touches both, and they become [2,7).
    const bool joinsBefore = next != m_ranges.begin() && std::prev(next)->second == position;
    const bool joinsAfter = next != m_ranges.end() && next->first == position + 1;
    if (joinsBefore && joinsAfter) {
        std::prev(next)->second = next->second;
        m_ranges.erase(next);
    } else if (joinsBefore) {
        std::prev(next)->second = position + 1;
    } else if (joinsAfter) {
        next->first = position;
    } else {
        m_ranges.insert(next, {position, position + 1});
    }
}

void RowRanges::remove(qsizetype position)
{
    auto range = std::upper_bound(m_ranges.begin(), m_ranges.end(), position,
        [](qsizetype wanted, const Range &range) { return wanted < range.second; });
    if (range == m_ranges.end() || range->first > position)
        return;
    // Copied because the end is overwritten before the second half is built: removing 4 from [2,7)
    // leaves [2,4) and [5,7).
    const Range whole = *range;
    if (whole.first == position && whole.second == position + 1) {
        m_ranges.erase(range);
    } else if (whole.first == position) {
        range->first = position + 1;
    } else if (whole.second == position + 1) {
        range->second = position;
    } else {
        range->second = position;
        m_ranges.insert(std::next(range), {position + 1, whole.second});
    }
}
