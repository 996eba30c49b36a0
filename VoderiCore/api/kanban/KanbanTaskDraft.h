#pragma once

#include "model/JSONObject.h"

// The editable fields of a new or changed task.
struct KanbanTaskDraft
{
    QString title;
    QString body;
    // The empty text means nobody.
    QString assignee;
    qint64 priority = 0;

    // The title has a character other than white space and line breaks.
    bool isValid() const;
    // Exactly "title" (trimmed), "body", "assignee" (the empty text included) and "priority".
    JSONObject jsonObject() const;

    friend bool operator==(const KanbanTaskDraft &, const KanbanTaskDraft &) = default;
};
