/*
 * Mixes a colour towards white by converting both to Oklab, interpolating there and converting
 * back. The way in undoes the sRGB curve, applies a matrix, takes cube roots and applies a second
 * matrix; the way out reverses these steps in the opposite order, so the two sets of constants
 * must stay matched.
 */
#include "design/PerceptualColor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Triple = std::array<double, 3>;

double toLinear(double channel)
{
    // The sRGB curve is a straight line near black and a power above it; fromLinear is its
    // inverse.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double fromLinear(double channel)
{
    const double encoded = channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1 / 2.4) - 0.055;
    // A mix can land slightly outside what sRGB can show, so each channel is held to 0..1.
    return std::clamp(encoded, 0.0, 1.0);
}

Triple toOklab(const QColor &color)
{
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s, 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromOklab(const Triple &lab, qreal alpha)
{
    const double l = std::pow(lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2], 3);
    const double m = std::pow(lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2], 3);
    const double s = std::pow(lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2], 3);
    return QColor::fromRgbF(float(fromLinear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
        float(fromLinear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
        float(fromLinear(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)), float(alpha));
}

} // namespace

QColor PerceptualColor::lightened(const QColor &color, qreal fraction)
{
    const Triple from = toOklab(color);
    const Triple white = toOklab(QColor(Qt::white));
    Triple mixed;
    // With a fraction of 0.25, a lightness of 0.6 becomes 0.6 + (1 - 0.6) * 0.25 = 0.7.
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = from[i] + (white[i] - from[i]) * fraction;
    return fromOklab(mixed, color.alphaF());
}
