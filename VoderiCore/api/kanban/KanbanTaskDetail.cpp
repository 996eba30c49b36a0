/*
 * Reads one task with its history in four independent parts: the task, its comments, its runs and
 * the reason of the newest block event. A comment or run without a whole-number id ends the whole
 * read through fail(), while missing texts become empty or stay unset.
 */
#include "KanbanTaskDetail.h"

#include "KanbanFields.h"

using namespace Qt::StringLiterals;
using namespace KanbanFields;

namespace {

qint64 requiredID(const JSONValue &element)
{
    const auto id = wholeNumber(element[u"id"]);
    if (!id)
        fail();
    return *id;
}

KanbanTaskDetail::Comment commentFromJson(const JSONValue &json)
{
    KanbanTaskDetail::Comment comment;
    comment.id = requiredID(json);
    comment.author = json[u"author"].string().value_or(QString());
    comment.body = json[u"body"].string().value_or(QString());
    comment.createdAt = timestamp(json[u"created_at"]);
    return comment;
}

KanbanTaskDetail::Run runFromJson(const JSONValue &json)
{
    KanbanTaskDetail::Run run;
    run.id = requiredID(json);
    run.profile = json[u"profile"].string();
    // "outcome" wins when it is a text, and "status" only fills in for it: a run with just the
    // status "running" gets the outcome "running", and one with neither gets the empty text.
    run.outcome = json[u"outcome"].string().value_or(json[u"status"].string().value_or(QString()));
    run.summary = json[u"summary"].string().value_or(QString());
    run.error = json[u"error"].string();
    run.startedAt = timestamp(json[u"started_at"]);
    return run;
}

// Only the newest block event counts: when it gives no reason, older ones are not consulted.
std::optional<QString> newestBlockReason(const JSONArray &events)
{
    // Walking from the back finds the newest event first, which relies on the events being listed
    // oldest first.
    for (auto event = events.crbegin(); event != events.crend(); ++event) {
        const auto kind = (*event)[u"kind"].string();
        // Both spellings count. A kind that is not text equals neither, so that event is passed
        // over.
        if (kind == u"blocked"_s || kind == u"block"_s)
            return (*event)[u"payload"][u"reason"].string();
    }
    return std::nullopt;
}

} // namespace

KanbanTaskDetail KanbanTaskDetail::fromJson(const JSONValue &json)
{
    KanbanTaskDetail detail;
    detail.task = KanbanTask::fromJson(json[u"task"]);
    for (const JSONValue &element : json[u"comments"].array())
        detail.comments.append(commentFromJson(element));
    for (const JSONValue &element : json[u"runs"].array())
        detail.runs.append(runFromJson(element));
    detail.blockReason = newestBlockReason(json[u"events"].array());
    return detail;
}
