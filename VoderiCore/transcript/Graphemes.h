#pragma once

#include <QStringView>

// Text measured in user-perceived characters (extended grapheme clusters).

// Where the text starts once the leading characters with the white-space property are skipped;
// a character is white space when its first code point is.
qsizetype afterLeadingWhitespace(QStringView text);
// The text of at most the first `count` characters.
QStringView leadingGraphemes(QStringView text, qsizetype count);
