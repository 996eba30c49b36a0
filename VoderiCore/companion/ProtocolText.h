#pragma once

#include <QString>

// Text rules of the push and relay records.

// The number of bytes of the text in UTF-8.
qsizetype utf8Length(QStringView text);
// Whether any scalar is a control or format character (general categories Cc and Cf); with
// allowNewlines the newline characters U+000A to U+000D and U+0085 do not count.
bool containsControlCharacters(QStringView text, bool allowNewlines);
// Whether nothing is left once white space (general category Z) and the newline characters
// U+000A to U+000D and U+0085 are trimmed from both ends.
bool isBlank(QStringView text);
// Exactly `length` characters, each a hexadecimal digit that is not upper-case: 0-9 and a-f,
// and their full-width forms.
bool isLowerHexDigitText(QStringView text, qsizetype length);
// Exactly `length` characters, each one of "0123456789abcdef".
bool isPlainLowerHexText(QStringView text, qsizetype length);
