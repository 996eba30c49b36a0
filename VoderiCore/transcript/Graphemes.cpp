#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace {

// The length of the first character of a text that starts at a boundary. A boundary depends only
// on what precedes it and the code point after it, so a window that holds the boundary and the
// whole code point after it gives it; the window grows until it does. A finder over the whole text
// would cost its full length for every character.
qsizetype firstGraphemeLength(QStringView text)
{
    // Nothing below U+0300 extends a character, and only CR LF joins two there: most texts need
    // no finder.
    if (text.size() == 1 || (text[1].unicode() < 0x300 && text[0] != u'\r'))
        return 1;
    if (text[0] == u'\r' && text[1] == u'\n')
        return 2;
    for (qsizetype window = 16;; window *= 2) {
        const QStringView scope = text.first(std::min(window, text.size()));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, scope);
        const qsizetype next = finder.toNextBoundary();
        if (scope.size() == text.size() || next <= scope.size() - 2)
            return next;
    }
}

} // namespace

qsizetype afterLeadingWhitespace(QStringView text)
{
    qsizetype position = 0;
    while (position < text.size() && text[position].isSpace())
        position += firstGraphemeLength(text.sliced(position));
    return position;
}

QStringView leadingGraphemes(QStringView text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    // Boundaries depend only on what precedes them and the character after, so a window a little
    // longer than needed gives the same ones unless a character runs up to its end.
    const QStringView window = text.first(std::min(text.size(), 4 * count + 64));
    for (const QStringView scope : {window, text}) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, scope);
        qsizetype position = 0;
        qsizetype taken = 0;
        while (taken < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0)
                break;
            position = next;
            ++taken;
        }
        if (scope.size() == text.size() || (taken == count && position <= scope.size() - 2))
            return text.first(position);
    }
    return text;
}
