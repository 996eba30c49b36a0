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
    // The characters laid out in one frame at most, but for a longer first chunk.
    static constexpr qsizetype frameBudget = 8192;

    using QObject::QObject;

    // The text's chunks (see TextChunks), each without the line break that ends it.
    Q_INVOKABLE static QStringList split(const QString &text);
    // How many of the chunks show after the next frame when `shown` show now: as many more as fit
    // in the frame's budget, and at least one.
    Q_INVOKABLE static int shownAfterFrame(const QStringList &chunks, int shown);
    // The same for `total` chunks whose lengths `length(index)` gives.
    template <typename Length> static int shownAfterFrame(int total, int shown, Length length)
    {
        if (shown >= total)
            return total;
        qsizetype laidOut = length(shown);
        int next = shown + 1;
        while (next < total && laidOut + length(next) <= frameBudget)
            laidOut += length(next++);
        return next;
    }
};
