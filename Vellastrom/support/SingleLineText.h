#pragma once

#include <QString>

// A text of several lines as one line, for a place that shows a single elided line: its lines
// trimmed, blank ones dropped and the rest joined by single spaces. Every kind of line break counts
// (CR LF, LF, CR, VT, FF, NEL, U+2028, U+2029). Markup keeps its characters.
QString singleLineText(const QString &text);
