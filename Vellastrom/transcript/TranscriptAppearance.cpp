#include "transcript/TranscriptAppearance.h"

#include "design/NamedColors.h"

using namespace Qt::StringLiterals;

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

QVariantMap TranscriptAppearance::forPalette(bool dark, const QColor &text)
{
    const QColor blue = NamedColors::named(u"blue"_s, dark);
    // Tints that read alike on a light and a dark window need more opacity on the dark one.
    const QVariantMap colours{
        {u"text"_s, text},
        {u"secondary-text"_s, withAlpha(text, 0.62)},
        {u"link"_s, blue},
        {u"accent"_s, blue},
        {u"bubble"_s, withAlpha(blue, dark ? 0.22 : 0.12)},
        {u"card"_s, withAlpha(text, dark ? 0.06 : 0.045)},
        {u"code-background"_s, withAlpha(text, dark ? 0.08 : 0.05)},
        {u"separator"_s, withAlpha(text, dark ? 0.16 : 0.12)},
    };
    return {{u"dark"_s, dark}, {u"colors"_s, colours}};
}
