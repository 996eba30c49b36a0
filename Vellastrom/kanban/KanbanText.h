#pragma once

#include <QString>

#include <limits>

// How the kanban views cut a server's or a user's text, which may be of any length.
struct KanbanText
{
    // How many characters the line end at `index` takes (CR LF counts once; LF, CR, the line and
    // the paragraph separator), or 0 when none starts there.
    static qsizetype lineEndAt(const QString &text, qsizetype index);
    // The text, or its first `lines` lines and at most `characters` characters of them cut between
    // two characters as the user sees them (grapheme clusters), and "…".
    static QString bounded(
        const QString &text, qsizetype characters, qsizetype lines = std::numeric_limits<qsizetype>::max());
};
