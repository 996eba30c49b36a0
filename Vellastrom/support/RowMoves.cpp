#include "support/RowMoves.h"

#include <algorithm>
#include <numeric>

namespace {

// What the steps may cost before a reset is cheaper: rows shifted in the list (by the model's list
// and by the views' bookkeeping), each step counted as a few more for its signals.
constexpr qsizetype shiftsPerRow = 16;
constexpr qsizetype freeShifts = 1024;
constexpr qsizetype shiftsPerStep = 32;

// Of the new rows that keep an old row, those of the longest run whose old rows ascend: they keep
// their order, so they need not move.
std::vector<bool> longestAscendingRun(const std::vector<qsizetype> &sources, const std::vector<qsizetype> &position)
{
    const qsizetype count = qsizetype(sources.size());
    // ends[k]: the new row that ends the best run of length k + 1 found so far (the one with the
    // lowest position); before[row]: the row before it in its run.
    std::vector<qsizetype> ends;
    std::vector<qsizetype> before(size_t(count), -1);
    for (qsizetype row = 0; row < count; ++row) {
        if (sources[size_t(row)] < 0)
            continue;
        const qsizetype at = position[size_t(row)];
        const auto place = std::lower_bound(ends.begin(), ends.end(), at,
            [&position](qsizetype end, qsizetype value) { return position[size_t(end)] < value; });
        if (place != ends.begin())
            before[size_t(row)] = *(place - 1);
        if (place == ends.end())
            ends.push_back(row);
        else
            *place = row;
    }
    std::vector<bool> stays(size_t(count), false);
    for (qsizetype row = ends.empty() ? -1 : ends.back(); row >= 0; row = before[size_t(row)])
        stays[size_t(row)] = true;
    return stays;
}

} // namespace

std::optional<QList<RowMoves::Step>> RowMoves::plan(const std::vector<qsizetype> &sources, qsizetype oldCount)
{
    using Kind = Step::Kind;
    const qsizetype newCount = qsizetype(sources.size());
    const qsizetype budget = shiftsPerRow * std::max(newCount, oldCount) + freeShifts;
    qsizetype cost = 0;
    QList<Step> steps;

    std::vector<qsizetype> keptAs(size_t(oldCount), -1);
    for (qsizetype row = 0; row < newCount; ++row) {
        if (sources[size_t(row)] >= 0)
            keptAs[size_t(sources[size_t(row)])] = row;
    }

    // The rows that went, from the end, each run of them in one step.
    qsizetype size = oldCount;
    for (qsizetype row = oldCount; row > 0;) {
        if (keptAs[size_t(row - 1)] >= 0) {
            --row;
            continue;
        }
        const qsizetype end = row;
        while (row > 0 && keptAs[size_t(row - 1)] < 0)
            --row;
        cost += size - end + shiftsPerStep;
        if (cost > budget)
            return std::nullopt;
        size -= end - row;
        steps.append(Step{Kind::remove, row, end - row});
    }

    // The list after the removals, each row named by its row in the new list, and where each lies.
    std::vector<qsizetype> order;
    order.reserve(size_t(newCount));
    std::vector<qsizetype> position(size_t(newCount), -1);
    for (qsizetype row = 0; row < oldCount; ++row) {
        if (const qsizetype kept = keptAs[size_t(row)]; kept >= 0) {
            position[size_t(kept)] = qsizetype(order.size());
            order.push_back(kept);
        }
    }
    const std::vector<qsizetype> keptAt = position;
    const std::vector<bool> stays = longestAscendingRun(sources, keptAt);
    const auto place = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to; ++at)
            position[size_t(order[size_t(at)])] = at;
    };

    // In the new list's order, each row that does not stay goes right after the row before it. A
    // run of new rows, or of kept rows that lay together, goes in one step; nothing comes between
    // them before it does, since a row only ever goes right after the one before it.
    for (qsizetype row = 0; row < newCount;) {
        const bool isNew = sources[size_t(row)] < 0;
        if (!isNew && stays[size_t(row)]) {
            ++row;
            continue;
        }
        qsizetype end = row + 1;
        while (end < newCount
            && (isNew ? sources[size_t(end)] < 0
                      : sources[size_t(end)] >= 0 && !stays[size_t(end)]
                        && keptAt[size_t(end)] == keptAt[size_t(end - 1)] + 1))
            ++end;
        const qsizetype count = end - row;
        const qsizetype to = row == 0 ? 0 : position[size_t(row - 1)] + 1;
        if (isNew) {
            cost += qsizetype(order.size()) - to + count + shiftsPerStep;
            if (cost > budget)
                return std::nullopt;
            std::vector<qsizetype> inserted(static_cast<size_t>(count));
            std::iota(inserted.begin(), inserted.end(), row);
            order.insert(order.begin() + to, inserted.begin(), inserted.end());
            place(to, qsizetype(order.size()));
            steps.append(Step{Kind::insert, to, count, row});
        } else if (const qsizetype from = position[size_t(row)]; from != to) {
            const qsizetype first = std::min(from, to);
            const qsizetype last = std::max(from + count, to);
            cost += last - first + shiftsPerStep;
            if (cost > budget)
                return std::nullopt;
            const auto base = order.begin();
            if (to < from)
                std::rotate(base + to, base + from, base + from + count);
            else
                std::rotate(base + from, base + from + count, base + to);
            place(first, last);
            steps.append(Step{Kind::move, from, count, to});
        }
        row = end;
    }
    return steps;
}
