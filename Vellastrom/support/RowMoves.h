#pragma once

#include <QList>

#include <optional>
#include <vector>

// The steps that turn the rows of a list into those of a new list, for views to follow: the rows
// that went are removed; the longest run of kept rows that the new list has in the same order
// stays where it is; every other kept row moves, and every new row is inserted, right after the
// row before it in the new list. Rows that lie together in both lists move together, and new rows
// that come together are inserted together.
class RowMoves
{
public:
    struct Step
    {
        enum class Kind { remove, insert, move };
        Kind kind;
        // The first row of the step in the list as it stands before the step.
        qsizetype row;
        qsizetype count;
        // insert: the new list's first row inserted; move: the row before which the rows go,
        // counted before the move (as QAbstractItemModel::beginMoveRows takes it).
        qsizetype other = 0;

        friend bool operator==(const Step &, const Step &) = default;
    };

    // `sources` holds, for each row of the new list, the row of the old list (of `oldCount` rows)
    // that it keeps, each at most once, or -1 for a new row. None when the steps would shift rows
    // about more than a few times the list's length in all: then one reset costs views less.
    static std::optional<QList<Step>> plan(const std::vector<qsizetype> &sources, qsizetype oldCount);
};
