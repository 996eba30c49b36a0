/*
 * Removes duplicates by composed form and sorts by code points, returning each text as it was
 * first given.
 */
#include "kanban/KanbanTextOrder.h"

#include <QSet>

#include <algorithm>

QStringList distinctInCodePointOrder(const QStringList &texts)
{
    struct Entry
    {
        QList<uint> key;
        QString text;
    };
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString composed = text.normalized(QString::NormalizationForm_C);
        if (seen.contains(composed))
            continue;
        seen.insert(composed);
        // Whole code points are compared because UTF-16 units would sort U+1F600, stored as
        // surrogates from 0xD83D, before U+FF5E.
        entries.append(Entry{composed.toUcs4(), text});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    QStringList sorted;
    sorted.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        sorted.append(entry.text);
    return sorted;
}
