#pragma once

#include "KanbanBoard.h"

#include <QList>

#include <optional>

// The boards of a server's kanban plugin and the one the server calls current.
struct KanbanDirectory
{
    // In the server's order; no two share an id.
    QList<KanbanBoard> boards;
    // As the server gives it: it need not name a board of the list, and may be empty.
    std::optional<QString> current;

    // Needs an array "boards" of readable boards with distinct slugs; one unreadable board fails
    // the whole directory. Throws VoderiError invalidResponse.
    static KanbanDirectory fromJson(const JSONValue &json);

    friend bool operator==(const KanbanDirectory &, const KanbanDirectory &) = default;
};
