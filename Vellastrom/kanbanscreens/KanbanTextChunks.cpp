#include "kanbanscreens/KanbanTextChunks.h"

#include "support/TextChunks.h"

QStringList KanbanTextChunks::split(const QString &text)
{
    QStringList chunks = TextChunks::split(text);
    // The line break that ends a chunk is the break between it and the next.
    for (QString &chunk : chunks) {
        if (chunk.endsWith(u'\n'))
            chunk.chop(1);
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
