#pragma once

#include <QList>

#include <utility>

// Positions of rows, kept as ascending ranges that move along as rows before them come and go:
// the rows the page lacks (most of a long chat while it opens are one range) or the rows with
// pictures.
class RowRanges
{
public:
    using Range = std::pair<qsizetype, qsizetype>;

    bool isEmpty() const { return m_ranges.isEmpty(); }
    // Ascending, none empty, none touching another.
    const QList<Range> &ranges() const { return m_ranges; }

    // The rows [from, oldTo) became [from, newTo): the positions among them go, those after
    // them move.
    void splice(qsizetype from, qsizetype oldTo, qsizetype newTo);
    void insert(qsizetype position);
    void remove(qsizetype position);

private:
    QList<Range> m_ranges;
};
