#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A long server text of the task detail as chunks that the detail lays out a few at a time, so
// that a text of any length shows without one long frame.
class KanbanTextChunks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qsizetype preferredLength = 1024;
    // The characters laid out in one frame at most, but for a longer first chunk.
    static constexpr qsizetype frameBudget = 8192;

    using QObject::QObject;

    // The text's chunks, each shown on lines of its own. A chunk ends at the first line end after
    // preferredLength characters, which belongs to neither chunk; else after the first white space
    // past twice that (a no-break space is none); else at the last boundary between two characters as the user sees
    // them (grapheme clusters) within four times that. The text's own last line end is left out.
    Q_INVOKABLE static QStringList split(const QString &text);
    // How many of the chunks show after the next frame when `shown` show now: as many more as fit
    // in the frame's budget, and at least one.
    Q_INVOKABLE static int shownAfterFrame(const QStringList &chunks, int shown);
};
