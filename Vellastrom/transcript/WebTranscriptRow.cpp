#include "WebTranscriptRow.h"

#include "transcript/ToolActivity.h"

using namespace Qt::StringLiterals;

namespace {

void insertPresent(JSONObject &object, QString key, const std::optional<QString> &value)
{
    if (value)
        object.insert(std::move(key), *value);
}

template <typename T> JSONArray jsonArray(const QList<T> &values)
{
    JSONArray array;
    array.reserve(values.size());
    for (const T &value : values)
        array.append(value.toJson());
    return array;
}

QString toolStatus(const ToolActivity &tool, bool isTurnActive)
{
    if (tool.failed)
        return u"Failed"_s;
    if (tool.finished)
        return u"Finished"_s;
    return isTurnActive ? u"Running"_s : u"Ended"_s;
}

} // namespace

WebTranscriptRow::Activity::Activity(const ChatTurn::Activity &entry, bool isTurnActive)
    : id(entry.id())
{
    if (const ToolActivity *tool = entry.tool()) {
        name = tool->name;
        status = toolStatus(*tool, isTurnActive);
        if (!tool->result || tool->preview != *tool->result)
            preview = tool->preview;
        content = tool->result;
    } else if (const ChatTurn::Reasoning *reasoning = entry.reasoning()) {
        content = reasoning->text;
    }
}

JSONValue WebTranscriptRow::Activity::toJson() const
{
    JSONObject object{{u"id"_s, id}};
    insertPresent(object, u"name"_s, name);
    insertPresent(object, u"status"_s, status);
    insertPresent(object, u"preview"_s, preview);
    insertPresent(object, u"content"_s, content);
    return object;
}

JSONValue WebTranscriptRow::Attachment::toJson() const
{
    JSONObject object{{u"id"_s, id}, {u"name"_s, name}, {u"isImage"_s, isImage}};
    insertPresent(object, u"thumbnail"_s, thumbnail);
    return object;
}

JSONValue WebTranscriptRow::toJson() const
{
    JSONObject object{{u"id"_s, id}, {u"kind"_s, kind}, {u"streaming"_s, streaming}};
    insertPresent(object, u"role"_s, role);
    insertPresent(object, u"title"_s, title);
    insertPresent(object, u"content"_s, content);
    if (activity)
        object.insert(u"activity"_s, jsonArray(*activity));
    if (attachments)
        object.insert(u"attachments"_s, jsonArray(*attachments));
    return object;
}
