#pragma once

#include <QtGlobal>

// How fast a board scrolls while a dragged card nears one of its edges.
namespace KanbanEdgeScroll {

// The width of the band along each edge where a drag scrolls the board.
inline constexpr qreal band = 56;
// The speed at the very edge, in points per second.
inline constexpr qreal fastest = 900;

// Points per second for a pointer at `x` in a board `width` wide: negative towards the start,
// positive towards the end, faster the nearer the edge; 0 outside both bands.
qreal speed(qreal x, qreal width);

} // namespace KanbanEdgeScroll
