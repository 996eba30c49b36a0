/*
 * Checks and serialises a draft. jsonObject does not call isValid, so a blank title is written as
 * the empty text.
 */
#include "KanbanTaskDraft.h"

using namespace Qt::StringLiterals;

bool KanbanTaskDraft::isValid() const
{
    return !title.trimmed().isEmpty();
}

JSONObject KanbanTaskDraft::jsonObject() const
{
    return JSONObject{{u"title"_s, title.trimmed()}, {u"body"_s, body}, {u"assignee"_s, assignee},
        {u"priority"_s, JSONValue(priority)}};
}
