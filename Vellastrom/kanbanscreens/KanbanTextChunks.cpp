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
    return shownAfterFrame(int(chunks.size()), shown, [&chunks](int index) { return chunks.at(index).size(); });
}
