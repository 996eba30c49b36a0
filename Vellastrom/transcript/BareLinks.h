#pragma once

#include <QString>

// md4c reads a bare web address (one written without angle brackets: "http://", "https://",
// "ftp://" or "www.") by weighing it against what follows it in its paragraph, up to the next
// white space and over the marks that follow, so that a paragraph of thousands of addresses that
// run into each other takes time growing with their square. Returns the Markdown with the
// addresses it could not read within a few tens of milliseconds escaped (a backslash before their
// ':' or '.'): those show as text, with the same characters, rather than as links. A text whose
// addresses all fit is returned unchanged. `parserFlags` are md4c's flags the text is read with.
QString boundBareLinks(const QString &markdown, unsigned parserFlags);
