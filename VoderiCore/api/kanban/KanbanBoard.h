#pragma once

#include "model/JSONValue.h"

// One board of a server's kanban plugin.
struct KanbanBoard
{
    // The board's slug; never empty.
    QString id;
    QString name;

    // Needs a non-empty string "slug". The name is the first of "name" and "display_name" that
    // has a character other than white space, kept untrimmed; else the slug. Throws VoderiError
    // invalidResponse.
    static KanbanBoard fromJson(const JSONValue &json);

    friend bool operator==(const KanbanBoard &, const KanbanBoard &) = default;
};
