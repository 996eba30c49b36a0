#pragma once

#include <QColor>
#include <QFont>

// The fonts and colours reply text is set in: the body font, a monospaced font for code, and
// the design system's label, secondary label, link, quaternary label and separator colours.
struct ReplyTextStyle
{
    QFont body;
    QFont monospace;
    QColor label;
    QColor secondaryLabel;
    QColor link;
    QColor quaternaryLabel;
    QColor separator;
};
