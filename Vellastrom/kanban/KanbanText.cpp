/*
 * Shortens text by lines and characters: a scan finds the earlier of the two limits, then the cut
 * moves back to a grapheme boundary.
 */
#include "kanban/KanbanText.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

qsizetype KanbanText::lineEndAt(const QString &text, qsizetype index)
{
    const QChar character = text.at(index);
    if (character == u'\r')
        return index + 1 < text.size() && text.at(index + 1) == u'\n' ? 2 : 1;
    return character == u'\n' || character == QChar::LineSeparator || character == QChar::ParagraphSeparator ? 1 : 0;
}

QString KanbanText::bounded(const QString &text, qsizetype characters, qsizetype lines)
{
    qsizetype end = std::min(text.size(), characters);
    qsizetype lineCount = 1;
    for (qsizetype index = 0; index < end; ++index) {
        const qsizetype lineEnd = lineEndAt(text, index);
        // A line end that closes the text starts no new line: with two lines allowed, "a\nb\n"
        // stays whole, while with one it becomes "a…".
        if (lineEnd > 0 && index + lineEnd < text.size() && ++lineCount > lines) {
            end = index;
            break;
        }
        // Steps over the CR of a CR LF pair; the loop's own increment then passes the LF.
        index += std::max<qsizetype>(lineEnd - 1, 0);
    }
    if (end == text.size())
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(end);
    // Moving backwards keeps the result within the character limit.
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(graphemes.position(), 0)) + u'…';
}
