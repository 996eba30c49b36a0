#include "kanbanscreens/KanbanTextChunks.h"

#include "kanban/KanbanText.h"

#include <QTextBoundaryFinder>

#include <optional>

namespace {

// A white space after which a line may break: not a no-break space.
bool breaksAfter(QChar character)
{
    return character.isSpace() && character != QChar::Nbsp && character != u'\u2007' && character != u'\u202F';
}

QString withoutLastLineEnd(QString text)
{
    if (text.endsWith(u"\r\n"))
        text.chop(2);
    else if (!text.isEmpty() && KanbanText::lineEndAt(text, text.size() - 1) > 0)
        text.chop(1);
    return text;
}

// Where the chunk that starts at `start` ends, and where the next one starts (after the line end
// between them).
struct Cut
{
    qsizetype end = 0;
    qsizetype next = 0;
};

// The cut after the chunk that starts at `start`; none when the rest of the text is one chunk.
std::optional<Cut> cutAfter(const QString &text, qsizetype start, QTextBoundaryFinder &graphemes)
{
    const qsizetype spaceFrom = start + 2 * KanbanTextChunks::preferredLength;
    const qsizetype hardEnd = start + 4 * KanbanTextChunks::preferredLength;
    for (qsizetype index = start + KanbanTextChunks::preferredLength; index < text.size() && index < hardEnd; ++index) {
        if (const qsizetype lineEnd = KanbanText::lineEndAt(text, index)) {
            // The LF of a CR LF that starts before the scan ends the chunk before the CR.
            const bool afterCR = text.at(index) == u'\n' && text.at(index - 1) == u'\r';
            return Cut{afterCR ? index - 1 : index, index + lineEnd};
        }
        if (index >= spaceFrom && breaksAfter(text.at(index))) {
            graphemes.setPosition(index + 1);
            if (graphemes.isAtBoundary())
                return Cut{index + 1, index + 1};
        }
    }
    if (text.size() <= hardEnd)
        return std::nullopt;
    graphemes.setPosition(hardEnd);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // A cluster longer than the cut's reach stays whole.
    if (graphemes.position() <= start) {
        graphemes.setPosition(hardEnd);
        graphemes.toNextBoundary();
    }
    return Cut{graphemes.position(), graphemes.position()};
}

} // namespace

QStringList KanbanTextChunks::split(const QString &text)
{
    QStringList chunks;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        const std::optional<Cut> cut = cutAfter(text, start, graphemes);
        if (!cut) {
            chunks.append(withoutLastLineEnd(text.mid(start)));
            break;
        }
        chunks.append(text.mid(start, cut->end - start));
        start = cut->next;
    }
    return chunks;
}

int KanbanTextChunks::shownAfterFrame(const QStringList &chunks, int shown)
{
    const int total = int(chunks.size());
    if (shown >= total)
        return total;
    qsizetype laidOut = chunks.at(shown).size();
    int next = shown + 1;
    while (next < total && laidOut + chunks.at(next).size() <= frameBudget)
        laidOut += chunks.at(next++).size();
    return next;
}
