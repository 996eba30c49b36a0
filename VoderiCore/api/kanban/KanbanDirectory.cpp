/*
 * Reads the board list through KanbanBoard::fromJson, remembering each slug in a set so that a
 * repeated one fails the whole read. A missing "current" is accepted and stays unset.
 */
#include "KanbanDirectory.h"

#include "KanbanFields.h"

#include <QSet>

KanbanDirectory KanbanDirectory::fromJson(const JSONValue &json)
{
    const JSONValue &boards = json[u"boards"];
    if (!boards.isArray())
        KanbanFields::fail();
    KanbanDirectory directory;
    QSet<QString> slugs;
    for (const JSONValue &element : boards.array()) {
        KanbanBoard board = KanbanBoard::fromJson(element);
        if (slugs.contains(board.id))
            KanbanFields::fail();
        slugs.insert(board.id);
        directory.boards.append(std::move(board));
    }
    directory.current = json[u"current"].string();
    return directory;
}
