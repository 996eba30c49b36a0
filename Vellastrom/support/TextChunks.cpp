/*
 * Cuts a text from its start, each search beginning where the last piece ended; no character is
 * dropped, so the pieces joined give the text again.
 */
#include "support/TextChunks.h"

namespace {

// Where the piece that starts at `start` ends, or -1 when it runs to the end of the text.
qsizetype pieceEnd(const QString &text, qsizetype start)
{
    const qsizetype lineFrom = start + TextChunks::preferredLength;
    const qsizetype spaceFrom = start + 2 * TextChunks::preferredLength;
    const qsizetype hardEnd = start + 4 * TextChunks::preferredLength;
    // From start 0, a line break counts from index 1024, other white space from 2048, and the cut
    // is forced at 4096.
    for (qsizetype index = lineFrom; index < text.size() && index < hardEnd; ++index) {
        const QChar character = text.at(index);
        if (character == u'\n' || (index >= spaceFrom && character.isSpace()))
            return index + 1;
    }
    if (text.size() <= hardEnd)
        return -1;
    // The pair's second half goes along, which puts that cut at 4097.
    return text.at(hardEnd - 1).isHighSurrogate() ? hardEnd + 1 : hardEnd;
}

} // namespace

QStringList TextChunks::split(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = pieceEnd(text, start);
        if (end < 0) {
            // A cut at the very end leaves nothing over, and no empty piece is added.
            if (start < text.size())
                pieces.append(text.mid(start));
            return pieces;
        }
        pieces.append(text.mid(start, end - start));
        start = end;
    }
}
