// Preview mode of KanbanWorkspace: the sample board and the task changes made in memory.
#include "kanban/KanbanWorkspace.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// The JSON form of a draft, shared by previewTask() and previewDetail() so that both build their
// results with the parsers in fromJson(). Id and status are not part of a draft; the callers
// insert them.
JSONObject draftObject(const KanbanTaskDraft &draft)
{
    return JSONObject{{u"title"_s, draft.title}, {u"body"_s, draft.body}, {u"assignee"_s, draft.assignee},
        {u"priority"_s, double(draft.priority)}};
}

// A draft has no optional assignee, so a task without one yields the empty text.
KanbanTaskDraft draftOf(const KanbanTask &task)
{
    return KanbanTaskDraft{task.title, task.body, task.assignee.value_or(QString()), task.priority};
}

} // namespace

KanbanTask KanbanWorkspace::previewTask(const KanbanTaskDraft &draft, const QString &id, const QString &status)
{
    JSONObject object = draftObject(draft);
    object.insert(u"id"_s, id);
    object.insert(u"status"_s, status);
    return KanbanTask::fromJson(object);
}

void KanbanWorkspace::loadPreviewSamples()
{
    setBoards({KanbanBoard::fromJson(JSONObject{{u"slug"_s, u"preview"_s}, {u"name"_s, u"Your workspace"_s}})});
    setSelectedBoardID(u"preview"_s);
    setHasSnapshot(true);
    setHasDirectory(true);
    // The empty columns must be in place before the samples are added, since upsert() files a task
    // only into a column that exists.
    QList<KanbanColumn> columns;
    for (const KanbanWorkflow::Column &column : m_workflow.columns)
        columns.append(KanbanColumn{column.id, {}});
    setColumns(columns);
    const QString body = u"A shared task for your Voderi bots. Open it to see details, leave a comment, or move it to "
                         "another column."_s;
    const struct
    {
        QString title;
        QString status;
        QString assignee;
    } samples[] = {
        {u"Collect ideas for the week"_s, u"triage"_s, u"default"_s},
        {u"Research the next trip"_s, u"running"_s, u"research"_s},
        {u"Review the app changes"_s, u"review"_s, u"developer"_s},
        {u"Prepare the morning briefing"_s, u"done"_s, u"default"_s},
    };
    // Numbers the ids from "preview-0" to "preview-3". They must differ, because upsert() removes
    // a card with the same id before it adds the new one.
    int position = 0;
    for (const auto &sample : samples) {
        const KanbanTaskDraft draft{sample.title, body, sample.assignee, 0};
        upsert(previewTask(draft, u"preview-"_s + QString::number(position++), sample.status));
    }
    setAssignees({u"default"_s, u"developer"_s, u"research"_s});
}

void KanbanWorkspace::upsert(const KanbanTask &task)
{
    // Works on a copy and publishes it once, so no listener sees the board between removal and
    // insertion.
    QList<KanbanColumn> columns = m_columns;
    // Every column is searched, as the task's status may have changed since it was filed: a task
    // filed under "triage" that arrives with "running" leaves the first column and joins the end
    // of the second.
    for (KanbanColumn &column : columns)
        column.tasks.removeIf([&](const KanbanTask &filed) { return filed.id == task.id; });
    for (KanbanColumn &column : columns) {
        if (column.id == task.status) {
            column.tasks.append(task);
            break;
        }
    }
    setColumns(std::move(columns));
}

KanbanTaskDetail KanbanWorkspace::previewDetail(const KanbanTask &task) const
{
    // The copy on the board wins over the caller's, which may predate an edit or a move. The
    // caller's is shown only when no column holds that id.
    KanbanTask shown = task;
    bool found = false;
    for (const KanbanColumn &column : m_columns) {
        for (const KanbanTask &filed : column.tasks) {
            if (!found && filed.id == task.id) {
                shown = filed;
                found = true;
            }
        }
    }
    JSONObject object = draftObject(draftOf(shown));
    object.insert(u"id"_s, shown.id);
    object.insert(u"status"_s, shown.status);
    // A task without comments has no entry in the hash; value() then gives an empty array and,
    // unlike operator[], adds nothing.
    return KanbanTaskDetail::fromJson(
        JSONObject{{u"task"_s, object}, {u"comments"_s, m_previewComments.value(shown.id)}});
}

void KanbanWorkspace::addPreviewComment(const QString &taskID, const QString &body)
{
    // Creates the empty array on a task's first comment.
    JSONArray &comments = m_previewComments[taskID];
    // Milliseconds become seconds with a fraction: 1500 gives 1.5.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    // The size is read before the append, so ids count up from 1 within each task.
    comments.append(JSONObject{
        {u"id"_s, qint64(comments.size() + 1)}, {u"author"_s, u"You"_s}, {u"body"_s, body}, {u"created_at"_s, now}});
}
