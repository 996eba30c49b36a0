/*
 * Fills the activity entries of a page row from a chat turn, writes rows as JSON and estimates
 * their size. Optional fields carry the differences between kinds of row, and a row's text can be
 * written in parts by giving the offset at which the next part starts.
 */
#include "transcript/WebTranscriptRow.h"

#include "transcript/JsonObjectWriter.h"
#include "transcript/ToolActivity.h"

using namespace Qt::StringLiterals;

namespace {

// What an object's keys, quotes and separators take, about.
constexpr qsizetype jsonObjectOverhead = 64;

qsizetype textLength(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

QString toolStatus(const ToolActivity &tool, bool isTurnActive)
{
    // Failure is tested first, so a tool marked both failed and finished shows as "Failed".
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
        // A preview equal to the result is left out, so the same text isn't sent twice: with both
        // "ok", only content is set.
        if (!tool->result || tool->preview != *tool->result)
            preview = tool->preview;
        content = tool->result;
    } else if (const ChatTurn::Reasoning *reasoning = entry.reasoning()) {
        content = reasoning->text;
    }
}

void WebTranscriptRow::Activity::writeJson(QByteArray &out) const
{
    JsonObjectWriter object(out);
    object.string("id", id);
    object.string("name", name);
    object.string("status", status);
    object.string("preview", preview);
    object.string("content", content);
    object.end();
}

void WebTranscriptRow::Attachment::writeJson(QByteArray &out) const
{
    JsonObjectWriter object(out);
    object.string("id", id);
    object.string("name", name);
    object.boolean("isImage", isImage);
    object.string("thumbnail", thumbnail);
    object.end();
}

void WebTranscriptRow::writeJson(QByteArray &out) const
{
    writeJson(out, 0, false);
}

void WebTranscriptRow::writeJson(QByteArray &out, qsizetype contentFrom, bool more) const
{
    JsonObjectWriter object(out);
    object.string("id", id);
    object.string("kind", kind);
    object.string("role", role);
    object.string("title", title);
    // For "Hello world" and an offset of 6, content is "world" and contentFrom is 6. The offset
    // must not exceed the text's length, as sliced() requires.
    if (content && contentFrom > 0) {
        object.string("content", content->sliced(contentFrom));
        object.integer("contentFrom", contentFrom);
    } else {
        object.string("content", content);
    }
    object.boolean("streaming", streaming);
    if (activity)
        object.array("activity", *activity);
    if (attachments)
        object.array("attachments", *attachments);
    if (more)
        object.boolean("more", true);
    object.end();
}

qsizetype WebTranscriptRow::approximateJsonSize() const
{
    // Counts UTF-16 units, without escapes or multi-byte characters, so the written JSON can be
    // longer. A row with id "a1", kind "message" and content "Hello" comes to 64 + 2 + 7 + 5 = 78.
    qsizetype size
        = jsonObjectOverhead + id.size() + kind.size() + textLength(role) + textLength(title) + textLength(content);
    for (const Activity &entry : activity.value_or(QList<Activity>())) {
        size += jsonObjectOverhead + entry.id.size() + textLength(entry.name) + textLength(entry.status)
            + textLength(entry.preview) + textLength(entry.content);
    }
    for (const Attachment &attachment : attachments.value_or(QList<Attachment>()))
        size += jsonObjectOverhead + attachment.id.size() + attachment.name.size() + textLength(attachment.thumbnail);
    return size;
}
