#include "kanbanscreens/KanbanTextPieces.h"

#include "support/TextChunks.h"

QStringList KanbanTextPieces::split(const QString &text)
{
    QStringList pieces = TextChunks::split(text);
    // The line break that ends a piece is the break between it and the next.
    for (QString &piece : pieces) {
        if (piece.endsWith(u'\n'))
            piece.chop(1);
    }
    return pieces;
}

int KanbanTextPieces::shownAfterFrame(const QStringList &pieces, int shown)
{
    const int total = int(pieces.size());
    if (shown >= total)
        return total;
    qsizetype laidOut = pieces.at(shown).size();
    int next = shown + 1;
    while (next < total && laidOut + pieces.at(next).size() <= frameBudget)
        laidOut += pieces.at(next++).size();
    return next;
}
