/*
 * Reads one board from JSON. The name starts as the slug, and the first usable candidate replaces
 * it, so a blank "name" lets "display_name" be tried.
 */
#include "KanbanBoard.h"

#include "KanbanFields.h"

KanbanBoard KanbanBoard::fromJson(const JSONValue &json)
{
    const auto slug = KanbanFields::nonEmptyText(json[u"slug"]);
    if (!json.isObject() || !slug)
        KanbanFields::fail();
    KanbanBoard board{*slug, *slug};
    for (const auto key : {u"name", u"display_name"}) {
        if (const auto name = json[key].string(); name && !name->trimmed().isEmpty()) {
            board.name = *name;
            break;
        }
    }
    return board;
}
