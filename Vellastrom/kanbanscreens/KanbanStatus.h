#pragma once

#include "api/kanban/KanbanWorkflow.h"

#include <QColor>
#include <QString>

// How every kanban view names and colours a task status.
namespace KanbanStatus {

// The label of the workflow column of that id; else "Archived" for "archived", else the id.
QString label(const QString &status, const QList<KanbanWorkflow::Column> &columns);
// The label as a lane's one-line heading shows it: its lines, trimmed, joined by single spaces,
// blank lines left out.
QString headingLabel(const QString &status, const QList<KanbanWorkflow::Column> &columns);
// The system colour name of the status ("purple", "indigo", "blue", "cyan", "orange", "pink",
// "green"), or "secondary" for "todo" and every status outside the table. Ids compare exactly.
QString colorName(const QString &status);
// The status's colour in the light or dark palette; `secondary` stands for "secondary".
QColor color(const QString &status, bool dark, const QColor &secondary);

} // namespace KanbanStatus
