/*
 * Maps a task status to its label and colour. Labels come from the workflow's columns first;
 * colours go through a fixed table of names, which color() then turns into a QColor for the light
 * or dark palette.
 */
#include "kanbanscreens/KanbanStatus.h"

#include "design/NamedColors.h"
#include "support/SingleLineText.h"

#include <QHash>

using namespace Qt::StringLiterals;

QString KanbanStatus::label(const QString &status, const QList<KanbanWorkflow::Column> &columns)
{
    for (const KanbanWorkflow::Column &column : columns) {
        if (column.id == status)
            return column.label;
    }
    // Reached only when no column has this id, so a workflow's own label for "archived" wins.
    return status == u"archived" ? u"Archived"_s : status;
}

QString KanbanStatus::headingLabel(const QString &status, const QList<KanbanWorkflow::Column> &columns)
{
    return singleLineText(label(status, columns));
}

QString KanbanStatus::colorName(const QString &status)
{
    static const QHash<QString, QString> names{
        {u"triage"_s, u"purple"_s},
        {u"scheduled"_s, u"indigo"_s},
        {u"ready"_s, u"blue"_s},
        {u"running"_s, u"cyan"_s},
        {u"blocked"_s, u"orange"_s},
        {u"review"_s, u"pink"_s},
        {u"done"_s, u"green"_s},
    };
    return names.value(status, u"secondary"_s);
}

QColor KanbanStatus::color(const QString &status, bool dark, const QColor &secondary)
{
    const QString name = colorName(status);
    if (name == u"secondary")
        return secondary;
    // The bots' colour names have no cyan; the system's cyan is the status's own.
    if (name == u"cyan")
        return QColor::fromRgb(dark ? 0xff64d2ff : 0xff32ade6);
    return NamedColors::named(name, dark);
}
