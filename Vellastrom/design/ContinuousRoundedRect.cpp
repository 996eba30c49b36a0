#include "design/ContinuousRoundedRect.h"

#include <algorithm>
#include <array>

namespace {

// How far along each edge a corner of radius 1 reaches.
constexpr qreal cornerExtent = 1.52866483;

// One corner for radius 1, from the end of the top edge round to the start of the right edge,
// as (x inward from the right edge, y down from the top edge): a cubic, a short line, two cubics.
struct Segment
{
    bool line;
    std::array<QPointF, 3> points;
};
constexpr std::array<Segment, 4> topRightCorner{{
    {false, {QPointF(1.08849323, 0), QPointF(0.86840689, 0), QPointF(0.66993427, 0.06549600)}},
    {true, {QPointF(), QPointF(), QPointF(0.63149399, 0.07491100)}},
    {false, {QPointF(0.37282392, 0.16905899), QPointF(0.16906013, 0.37282401), QPointF(0.07491176, 0.63149399)}},
    {false, {QPointF(0, 0.86840701), QPointF(0, 1.08849299), QPointF(0, cornerExtent)}},
}};

} // namespace

QPainterPath ContinuousRoundedRect::path(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::clamp(radius, qreal(0), std::min(rect.width(), rect.height()) / 2 / cornerExtent);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // The four corners are the top-right one turned by quarter turns: each maps its (inward, down)
    // offsets from its own corner point along its own two edges.
    const std::array<std::pair<QPointF, std::pair<QPointF, QPointF>>, 4> corners{{
        {rect.topRight(), {QPointF(-1, 0), QPointF(0, 1)}},
        {rect.bottomRight(), {QPointF(0, -1), QPointF(-1, 0)}},
        {rect.bottomLeft(), {QPointF(1, 0), QPointF(0, -1)}},
        {rect.topLeft(), {QPointF(0, 1), QPointF(1, 0)}},
    }};
    const auto at = [r](const auto &corner, QPointF offset) {
        const auto &[origin, axes] = corner;
        return origin + axes.first * (offset.x() * r) + axes.second * (offset.y() * r);
    };
    path.moveTo(at(corners[3], QPointF(0, cornerExtent)));
    for (const auto &corner : corners) {
        path.lineTo(at(corner, QPointF(cornerExtent, 0)));
        for (const Segment &segment : topRightCorner) {
            if (segment.line)
                path.lineTo(at(corner, segment.points[2]));
            else
                path.cubicTo(
                    at(corner, segment.points[0]), at(corner, segment.points[1]), at(corner, segment.points[2]));
        }
    }
    path.closeSubpath();
    return path;
}
