#pragma once

#include <QByteArray>
#include <QUuid>

#include <optional>

// What a dragged kanban card carries: the server connection and the board it comes from and its
// task's id, as one JSON object under the exported drag type.
struct KanbanDragToken
{
    static constexpr auto type = "co.brisvel.Corvanel.kanban-task";

    QUuid connection;
    QString board;
    QString task;

    // Exactly "connection" (the UUID's canonical, upper-case text), "board" and "task".
    QByteArray toJson() const;
    // Needs a JSON object with a UUID text "connection" (either letter case) and texts "board" and
    // "task"; other members are ignored. Anything else is no token.
    static std::optional<KanbanDragToken> fromJson(QByteArrayView json);

    friend bool operator==(const KanbanDragToken &, const KanbanDragToken &) = default;
};
