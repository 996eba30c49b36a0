#pragma once

#include "api/kanban/KanbanTask.h"
#include "model/AgentProfile.h"

#include <QList>

// What a task's card on the board shows; the empty text stands for a part the card leaves out.
struct KanbanCardContent
{
    // The most characters of a text that a card hands to its labels. Its few lines show far fewer,
    // and a label measures all it is given: a longer text ends in "…" after them.
    static constexpr qsizetype longestText = 1000;

    QString taskID;
    QString status;
    QString title;
    // The summary, else the body.
    QString shortText;
    QString failure;
    std::optional<QString> assignee;
    // The assigned bot's name, else the assignee id.
    QString assigneeName;
    // A running task's assignee is working on it.
    bool isWorking = false;
    // In the user's locale; none for priority 0.
    QString priority;
    // In the user's locale; none without comments.
    QString comments;
    // Finished and all subtasks ("2/5"); none without subtasks.
    QString progress;

    static KanbanCardContent of(const KanbanTask &task, const QList<AgentProfile> &profiles);
    // The text, or its first longestText characters and "…", cut between two characters as the
    // user sees them.
    static QString bounded(const QString &text);

    friend bool operator==(const KanbanCardContent &, const KanbanCardContent &) = default;
};
