/*
 * Draws a chick avatar as vector shapes in a 100×100 coordinate space that paint() maps onto the
 * target rectangle. The parts go back to front, from backdrop to accessory, so later ones cover
 * what lies under them. The painting helpers hold no state: they get the painter and the avatar,
 * read its colours and styles, and build their paths anew. The body, eggshell and beak outlines
 * come from functions of the class in 1024-unit coordinates, which grid() converts; the other
 * shapes are given directly in the 100-unit space.
 */
#include "design/ChickAvatarPainter.h"

#include "design/ContinuousRoundedRect.h"
#include "design/PerceptualColor.h"
#include "design/SmoothClip.h"

#include <QLinearGradient>
#include <QPainter>

#include <numbers>

namespace {

// The body, eggshell and beak outlines are laid out on a 1024-unit grid.
constexpr qreal gridScale = 100.0 / 1024.0;

// For example, grid(512, 256) is (50, 25).
QPointF grid(qreal x, qreal y)
{
    return {x * gridScale, y * gridScale};
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPen stroke(const QColor &color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    // QPen's default limit of 2 would bevel sharp corners much sooner.
    pen.setMiterLimit(10);
    return pen;
}

void fillPath(QPainter &painter, QPainterPath path, const QBrush &brush)
{
    // With QPainterPath's default odd-even rule, overlapping parts of a path would leave holes.
    // The path is a copy, so the caller's keeps its own rule.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, brush);
}

QPainterPath ellipse(const QRectF &rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QLinearGradient verticalGradient(qreal top, qreal bottom, const QColor &from, const QColor &to)
{
    // Only the y values matter; above top and below bottom the end colours simply continue.
    QLinearGradient gradient(QPointF(50, top), QPointF(50, bottom));
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QPainterPath quadCurve(QPointF from, QPointF control, QPointF to)
{
    QPainterPath path(from);
    path.quadTo(control, to);
    return path;
}

void paintBackdrop(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor background = ChickAvatarPainter::color(avatar.background);
    const QRectF square(0, 0, 100, 100);
    if (avatar.backdrop == ChickBackdrop::clear)
        return;
    if (avatar.backdrop == ChickBackdrop::solid) {
        painter.fillRect(square, background);
        return;
    }
    // Gradient and confetti share this base, running from a lighter top-left corner to the plain
    // colour at bottom right.
    QLinearGradient gradient(QPointF(0, 0), QPointF(100, 100));
    gradient.setColorAt(0, PerceptualColor::lightened(background, 0.3));
    gradient.setColorAt(1, background);
    painter.fillRect(square, gradient);
    if (avatar.backdrop != ChickBackdrop::confetti)
        return;
    const QColor dot = withOpacity(Qt::white, 0.42);
    for (int i = 0; i < 18; ++i) {
        // The remainders scatter the dots in a fixed pattern, so repaints look alike: for i = 3
        // the dot lies at (23, 80) and, as a multiple of 3, is 2.5 wide.
        const qreal side = i % 3 == 0 ? 2.5 : 1.2;
        fillPath(painter, ellipse(QRectF((7 + 37 * i) % 95, (11 + 23 * i) % 94, side, side)), dot);
    }
}

void paintBody(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor body = ChickAvatarPainter::color(avatar.body);
    const QPainterPath outline = ChickAvatarPainter::bodyOutline();
    // Full colour down to y = 30, then lighter towards y = 85.
    fillPath(painter, outline, verticalGradient(30, 85, body, PerceptualColor::lightened(body, 0.22)));
    const QColor eyes = ChickAvatarPainter::color(avatar.eyes);
    // Two rims on one line: the wider one in the eye colour first, so it still shows on either
    // side of the thin white one.
    painter.strokePath(outline, stroke(withOpacity(eyes, 0.18), 0.45));
    painter.strokePath(outline, stroke(withOpacity(Qt::white, 0.35), 0.25));
}

void paintEggshellPattern(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    if (avatar.shellStyle == ChickShell::speckled) {
        const QColor speckle = withOpacity(accent, 0.55);
        // Spreads the speckles over x 25 to 74 and y 18 to 48: i = 5 gives (40, 42).
        for (int i = 0; i < 24; ++i)
            fillPath(painter, ellipse(QRectF(25 + (13 * i) % 50, 18 + (11 * i) % 31, 1.2, 1.8)), speckle);
    } else if (avatar.shellStyle == ChickShell::striped) {
        QPainterPath stripes;
        // Slanted lines, the first from (12, 16) to (-4, 50); they pass the shell's edge and rely
        // on the caller's clip.
        for (int s = 12; s < 90; s += 7) {
            stripes.moveTo(s, 16);
            stripes.lineTo(s - 16, 50);
        }
        painter.strokePath(stripes, stroke(withOpacity(accent, 0.4), 2));
    }
}

void paintEggshell(QPainter &painter, const ChickAvatar &avatar)
{
    if (avatar.shellStyle == ChickShell::none)
        return;
    const QColor shell = ChickAvatarPainter::color(avatar.shell);
    const QPainterPath outline = ChickAvatarPainter::eggshellOutline();
    // Shaded the other way round from the body: lighter at the top, full colour at the bottom.
    fillPath(painter, outline, verticalGradient(18, 48, PerceptualColor::lightened(shell, 0.25), shell));
    // The pattern comes before the rims, so these stay unbroken on top of it.
    if (avatar.shellStyle != ChickShell::plain)
        SmoothClip::paint(painter, outline, [&avatar](QPainter &clipped) { paintEggshellPattern(clipped, avatar); });
    const QColor eyes = ChickAvatarPainter::color(avatar.eyes);
    painter.strokePath(outline, stroke(withOpacity(eyes, 0.22), 0.55, Qt::FlatCap, Qt::RoundJoin));
    painter.strokePath(outline, stroke(withOpacity(Qt::white, 0.65), 0.3, Qt::FlatCap, Qt::RoundJoin));
}

void paintCheeks(QPainter &painter, const ChickAvatar &avatar)
{
    if (!avatar.cheeks)
        return;
    const QColor blush = withOpacity(ChickAvatarPainter::color(avatar.accent), 0.5);
    fillPath(painter, ellipse(QRectF(32, 60, 8, 3.5)), blush);
    fillPath(painter, ellipse(QRectF(60, 60, 8, 3.5)), blush);
}

enum class Eye { dot, tallDot, arch, droop };

void paintEye(QPainter &painter, Eye eye, qreal x, const QColor &color)
{
    if (eye == Eye::dot || eye == Eye::tallDot) {
        // The two dots lean towards each other by 7 degrees.
        const bool left = x < 50;
        // For dots x only tells left from right; the centres are fixed grid points, the left one
        // being (431, 562) in 1024 units.
        const QPointF centre = left ? QPointF(42.08984375, 54.8828125) : QPointF(57.91015625, 54.296875);
        const qreal height = eye == Eye::tallDot ? 9.0 : 6.640625;
        painter.save();
        // Moving the origin to the centre first makes the dot turn about itself.
        painter.translate(centre);
        painter.rotate(left ? -7.0 : 7.0);
        fillPath(painter, ellipse(QRectF(-2.24609375, -height / 2, 4.4921875, height)), color);
        painter.restore();
        return;
    }
    // y grows downwards, so a control point at 50 bends the line up and one at 59 down; the curve
    // goes half the way, to 52.5 or 57.
    const QPointF control(x, eye == Eye::arch ? 50 : 59);
    painter.strokePath(quadCurve(QPointF(x - 3, 55), control, QPointF(x + 3, 55)), stroke(color, 1.8, Qt::RoundCap));
}

void paintEyes(QPainter &painter, const ChickAvatar &avatar)
{
    Eye left = Eye::dot;
    Eye right = Eye::dot;
    switch (avatar.expression) {
    case ChickExpression::classic:
        break;
    case ChickExpression::happy:
        left = right = Eye::arch;
        break;
    case ChickExpression::wink:
        // Only the eye on the picture's right changes; the left stays a dot.
        right = Eye::arch;
        break;
    case ChickExpression::sleepy:
        left = right = Eye::droop;
        break;
    case ChickExpression::surprised:
        left = right = Eye::tallDot;
        break;
    }
    const QColor eyes = ChickAvatarPainter::color(avatar.eyes);
    paintEye(painter, left, 42, eyes);
    paintEye(painter, right, 58, eyes);
}

void paintBeak(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor beak = ChickAvatarPainter::color(avatar.beak);
    if (avatar.beakStyle == ChickBeak::smile) {
        // This beak is a plain oval with the mouth drawn inside it: the curve's lowest point is y
        // = 64, and the oval ends at 65.
        fillPath(painter, ellipse(QRectF(46, 60, 8, 5)), beak);
        const QColor mouth = withOpacity(ChickAvatarPainter::color(avatar.eyes), 0.7);
        painter.strokePath(
            quadCurve(QPointF(47.5, 62), QPointF(50, 66), QPointF(52.5, 62)), stroke(mouth, 0.7, Qt::RoundCap));
        return;
    }
    QPainterPath outline = ChickAvatarPainter::beakOutline();
    // The tiny beak: the same outline at 70 % about (50, 61.67); its rim keeps its width.
    if (avatar.beakStyle == ChickBeak::tiny)
        outline = QTransform(0.7, 0, 0, 0.7, 15, 18.5).map(outline);
    fillPath(painter, outline, beak);
    painter.strokePath(outline, stroke(withOpacity(Qt::white, 0.5), 0.45, Qt::FlatCap, Qt::RoundJoin));
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    return ContinuousRoundedRect::path(rect, radius);
}

void paintGlasses(QPainter &painter, const ChickAvatar &avatar, bool tinted)
{
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    const QColor lensFill = withOpacity(ChickAvatarPainter::color(avatar.eyes), 0.92);
    for (const qreal x : {34.0, 52.0}) {
        const QPainterPath lens = roundedRect(QRectF(x, 49.5, 14, 11), 4);
        // Without the tint only the frames are drawn and the eyes painted before stay visible.
        if (tinted)
            fillPath(painter, lens, lensFill);
        painter.strokePath(lens, stroke(accent, 1.9));
    }
    painter.strokePath(quadCurve(QPointF(48, 53.5), QPointF(50, 51.5), QPointF(52, 53.5)), stroke(accent, 1.7));
}

void paintHeadphones(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    QPainterPath band(QPointF(23, 54));
    // The control points at y = 4 pull the top of the band to 16.5, not to 4.
    band.cubicTo(QPointF(21, 4), QPointF(79, 4), QPointF(77, 54));
    painter.strokePath(band, stroke(accent, 3, Qt::RoundCap));
    // The cups come after the band and hide its round ends.
    fillPath(painter, roundedRect(QRectF(20, 49, 7, 17), 3), accent);
    fillPath(painter, roundedRect(QRectF(73, 49, 7, 17), 3), accent);
}

void paintBow(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    QPainterPath bow(QPointF(64, 32));
    bow.quadTo(QPointF(52, 17), QPointF(54, 26));
    bow.quadTo(QPointF(51, 39), QPointF(64, 34));
    bow.quadTo(QPointF(79, 38), QPointF(74, 26));
    bow.quadTo(QPointF(75, 17), QPointF(64, 32));
    fillPath(painter, bow, accent);
    // The knot, centred on (64, 32), where the loops start and finish.
    fillPath(painter, ellipse(QRectF(61, 29, 6, 6)), PerceptualColor::lightened(accent, 0.3));
}

void paintFlower(QPainter &painter, const ChickAvatar &avatar)
{
    // Six petals whose centres lie 4 units from (66, 29), every 60 degrees from 0.
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    for (int petal = 0; petal < 6; ++petal) {
        const qreal angle = petal * std::numbers::pi / 3;
        // Petal 0 is centred at (70, 29), petal 1 at about (68, 32.46).
        const QPointF centre(66 + 4 * std::cos(angle), 29 + 4 * std::sin(angle));
        fillPath(painter, ellipse(QRectF(centre - QPointF(3, 3), QSizeF(6, 6))), accent);
    }
    fillPath(painter, ellipse(QRectF(63.5, 26.5, 5, 5)), ChickAvatarPainter::color(avatar.beak));
}

void paintCrown(QPainter &painter, const ChickAvatar &avatar)
{
    const QColor accent = ChickAvatarPainter::color(avatar.accent);
    QPainterPath crown;
    crown.addPolygon(QPolygonF({QPointF(38, 24), QPointF(35, 11), QPointF(44, 16), QPointF(50, 7), QPointF(56, 16),
        QPointF(65, 11), QPointF(62, 24)}));
    // addPolygon leaves the outline open; without closing it the rim would miss the base line.
    crown.closeSubpath();
    fillPath(painter, crown, verticalGradient(7, 24, PerceptualColor::lightened(accent, 0.2), accent));
    const QColor rim = withOpacity(ChickAvatarPainter::color(avatar.eyes), 0.25);
    painter.strokePath(crown, stroke(rim, 0.5, Qt::FlatCap, Qt::RoundJoin));
}

void paintAccessory(QPainter &painter, const ChickAvatar &avatar)
{
    switch (avatar.accessory) {
    case ChickAccessory::none:
        break;
    case ChickAccessory::glasses:
        paintGlasses(painter, avatar, false);
        break;
    case ChickAccessory::sunglasses:
        paintGlasses(painter, avatar, true);
        break;
    case ChickAccessory::headphones:
        paintHeadphones(painter, avatar);
        break;
    case ChickAccessory::bow:
        paintBow(painter, avatar);
        break;
    case ChickAccessory::flower:
        paintFlower(painter, avatar);
        break;
    case ChickAccessory::crown:
        paintCrown(painter, avatar);
        break;
    }
}

} // namespace

void ChickAvatarPainter::paint(QPainter &painter, const ChickAvatar &avatar, const QRectF &rect)
{
    // Also keeps the scale below from becoming zero.
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Pen widths scale along: in a 50×50 rectangle the 1.9 wide glasses frame is 0.95 wide. A
    // rectangle that is not square stretches the chick.
    painter.scale(rect.width() / 100, rect.height() / 100);
    // The order matters: the eggshell must cover the body, and sunglasses the eyes.
    paintBackdrop(painter, avatar);
    paintBody(painter, avatar);
    paintEggshell(painter, avatar);
    paintCheeks(painter, avatar);
    paintEyes(painter, avatar);
    paintBeak(painter, avatar);
    paintAccessory(painter, avatar);
    painter.restore();
}

QPainterPath ChickAvatarPainter::bodyOutline()
{
    QPainterPath path(grid(330, 393));
    path.cubicTo(grid(292, 430), grid(274, 478), grid(275, 526));
    path.cubicTo(grid(230, 550), grid(219, 604), grid(248, 641));
    path.cubicTo(grid(270, 670), grid(302, 667), grid(325, 645));
    path.cubicTo(grid(346, 747), grid(414, 797), grid(511, 800));
    path.cubicTo(grid(610, 803), grid(682, 752), grid(703, 645));
    path.cubicTo(grid(726, 667), grid(759, 669), grid(781, 639));
    path.cubicTo(grid(809, 602), grid(797, 548), grid(751, 526));
    path.cubicTo(grid(752, 438), grid(707, 368), grid(627, 336));
    path.cubicTo(grid(529, 297), grid(405, 317), grid(330, 393));
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath ChickAvatarPainter::eggshellOutline()
{
    // Starts at the left end of the lower edge, goes over the dome to the right end and back along
    // the jagged edge.
    QPainterPath path(grid(287, 438));
    path.cubicTo(grid(295, 306), grid(379, 216), grid(498, 212));
    path.cubicTo(grid(621, 207), grid(720, 292), grid(747, 427));
    // The jagged lower edge, right to left: a rounded tip, then a straight run to the next one.
    path.quadTo(grid(749, 442), grid(736, 448));
    path.lineTo(grid(680, 472));
    path.quadTo(grid(673, 475), grid(667, 469));
    path.lineTo(grid(621, 429));
    path.quadTo(grid(615, 423), grid(607, 428));
    path.lineTo(grid(550, 471));
    path.quadTo(grid(543, 476), grid(536, 472));
    path.lineTo(grid(484, 440));
    path.quadTo(grid(477, 435), grid(470, 440));
    path.lineTo(grid(415, 484));
    path.quadTo(grid(408, 490), grid(400, 485));
    path.lineTo(grid(348, 452));
    path.quadTo(grid(341, 448), grid(334, 450));
    path.lineTo(grid(301, 458));
    path.quadTo(grid(285, 462), grid(287, 438));
    path.closeSubpath();
    // The outline is also handed to SmoothClip directly, not only to fillPath(), which sets the
    // rule itself.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath ChickAvatarPainter::beakOutline()
{
    // The upper edge arches between two corners at y = 609, and the sides narrow to a rounded tip
    // below.
    QPainterPath path(grid(482, 609));
    path.quadTo(grid(511, 589), grid(540, 609));
    path.quadTo(grid(550, 616), grid(543, 625));
    path.lineTo(grid(521, 648));
    path.quadTo(grid(512, 657), grid(502, 648));
    path.lineTo(grid(479, 626));
    path.quadTo(grid(471, 617), grid(482, 609));
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

QColor ChickAvatarPainter::color(ChickColor chickColor)
{
    // Unpacks 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Bits above these 24 are ignored, and the
    // colour is opaque.
    return QColor((chickColor.rgb >> 16) & 0xFF, (chickColor.rgb >> 8) & 0xFF, chickColor.rgb & 0xFF);
}
