#pragma once

#include <QString>

// The plain characters of a text read as inline Markdown: emphasis, strike-through, code spans,
// links and images give their words, escapes and entities their characters. Everything else stays
// as typed: line breaks, white space and the marks of block syntax (headings, lists, quotes,
// fences). A text that cannot be read comes back unchanged.
QString plainInlineMarkdown(const QString &text);
