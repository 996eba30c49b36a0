#pragma once

#include "model/JSONValue.h"

#include <QHash>
#include <QList>
#include <QSet>

// A board's workflow: its columns (statuses) in display order with their labels, and the moves
// a person may make by hand from each status.
struct KanbanWorkflow
{
    struct Column
    {
        // A status id such as "triage"; never empty.
        QString id;
        // The column's title; may be empty.
        QString label;
        // A task may be moved or dropped into this column by hand.
        bool isMoveTarget = false;

        friend bool operator==(const Column &, const Column &) = default;
    };

    // No two share an id.
    QList<Column> columns;
    // From a status to the statuses a task in it may be moved to by hand; a status without an
    // entry allows no move. Neither side need name a column.
    QHash<QString, QSet<QString>> moves;

    // Needs an array "columns" of objects with a non-empty string "key" and a string "label"
    // ("drag_target" true makes a move target), no key twice, and an object "manual" mapping a
    // status to an array of statuses. Throws VoderiError invalidResponse.
    static KanbanWorkflow fromJson(const JSONValue &json);
    // The built-in workflow, for a server that reports none.
    static const KanbanWorkflow &standard();

    // The columns, in column order, that a task in the status may be moved to by hand: move
    // targets among triage, todo, ready, blocked and done (for every workflow, the server's
    // included), other than the status itself, that its moves allow.
    QList<Column> targets(const QString &status) const;

    friend bool operator==(const KanbanWorkflow &, const KanbanWorkflow &) = default;
};
