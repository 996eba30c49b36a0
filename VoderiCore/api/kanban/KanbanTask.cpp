/*
 * Reads one task in two stages: the required members are checked together first, then the optional
 * ones are filled in with defaults, so a bad optional value does not lose the task.
 */
#include "KanbanTask.h"

#include "KanbanFields.h"

KanbanTask KanbanTask::fromJson(const JSONValue &json)
{
    using namespace KanbanFields;
    const auto id = nonEmptyText(json[u"id"]);
    const auto title = json[u"title"].string();
    const auto status = nonEmptyText(json[u"status"]);
    if (!json.isObject() || !id || !title || !status)
        fail();
    KanbanTask task;
    task.id = *id;
    task.title = *title;
    task.status = *status;
    task.body = json[u"body"].string().value_or(QString());
    // An empty assignee counts as unassigned, whereas an empty failure text below is kept as
    // present.
    task.assignee = nonEmptyText(json[u"assignee"]);
    task.priority = wholeNumber(json[u"priority"]).value_or(0);
    task.summary = json[u"latest_summary"].string().value_or(QString());
    task.result = json[u"result"].string().value_or(QString());
    task.failure = json[u"last_failure_error"].string();
    task.createdAt = timestamp(json[u"created_at"]);
    // A count of -3 becomes 0, and so does 2.5, which wholeNumber treats as missing.
    task.commentCount = qMax<qint64>(0, wholeNumber(json[u"comment_count"]).value_or(0));
    // Members of anything but an object read as null, so a "progress" array gives neither.
    const JSONValue &progress = json[u"progress"];
    task.completedChildren = wholeNumber(progress[u"done"]);
    task.totalChildren = wholeNumber(progress[u"total"]);
    return task;
}
