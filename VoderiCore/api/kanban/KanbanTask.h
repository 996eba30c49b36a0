#pragma once

#include "model/JSONValue.h"

#include <QDateTime>

#include <optional>

// One task of a kanban board as the server holds it.
struct KanbanTask
{
    // Never empty.
    QString id;
    QString title;
    QString body;
    // The status (column) id the task is in, such as "triage" or "done"; never empty.
    QString status;
    // In the server's terms (the application offers its bots); none for an unassigned task.
    std::optional<QString> assignee;
    qint64 priority = 0;
    // The latest summary of the task's work.
    QString summary;
    QString result;
    // The last failure's error text; present and empty when the server says so.
    std::optional<QString> failure;
    std::optional<QDateTime> createdAt;
    // Never negative.
    qint64 commentCount = 0;
    // Finished subtasks and all subtasks.
    std::optional<qint64> completedChildren;
    std::optional<qint64> totalChildren;

    // Needs an object with non-empty string "id" and "status" and a string "title"; every other
    // member falls back to its default when missing or of the wrong kind. Throws VoderiError
    // invalidResponse.
    static KanbanTask fromJson(const JSONValue &json);

    friend bool operator==(const KanbanTask &, const KanbanTask &) = default;
};
