#include "kanbanscreens/KanbanEdgeScroll.h"

#include <algorithm>

namespace KanbanEdgeScroll {

qreal speed(qreal x, qreal width)
{
    // A board narrower than both bands scrolls by its nearer edge only.
    const qreal reach = std::min(band, width / 2);
    if (reach <= 0)
        return 0;
    const auto closeness = [reach](qreal distance) { return std::clamp((reach - distance) / reach, 0.0, 1.0); };
    if (x < reach)
        return -fastest * closeness(x);
    if (x > width - reach)
        return fastest * closeness(width - x);
    return 0;
}

} // namespace KanbanEdgeScroll
