#include "Graphemes.h"

#include <QTextBoundaryFinder>

qsizetype afterLeadingWhitespace(QStringView text)
{
    if (text.isEmpty() || !text.front().isSpace())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    while (position < text.size() && text[position].isSpace()) {
        finder.setPosition(position);
        position = finder.toNextBoundary();
    }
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
