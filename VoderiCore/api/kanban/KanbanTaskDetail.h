#pragma once

#include "KanbanTask.h"

#include <QList>

// One task with its history: comments, worker runs and why it is blocked.
struct KanbanTaskDetail
{
    struct Comment
    {
        qint64 id = 0;
        QString author;
        QString body;
        std::optional<QDateTime> createdAt;

        friend bool operator==(const Comment &, const Comment &) = default;
    };

    // One worker run of the task.
    struct Run
    {
        qint64 id = 0;
        // The agent profile that ran it.
        std::optional<QString> profile;
        // How the run ended, or its status.
        QString outcome;
        QString summary;
        std::optional<QString> error;
        std::optional<QDateTime> startedAt;

        friend bool operator==(const Run &, const Run &) = default;
    };

    KanbanTask task;
    // Both in the server's order.
    QList<Comment> comments;
    QList<Run> runs;
    // The reason of the newest block event, when it gives one.
    std::optional<QString> blockReason;

    // Needs a readable "task"; each comment and run needs a whole-number "id", and one unreadable
    // element fails the whole detail. Throws VoderiError invalidResponse.
    static KanbanTaskDetail fromJson(const JSONValue &json);

    friend bool operator==(const KanbanTaskDetail &, const KanbanTaskDetail &) = default;
};
