/*
 * Builds the JSON that fills the simulated server with markup. text() and identifier() make the
 * strings, seed() joins them into users, models, bots and jobs and takes the chats, scenarios and
 * boards from messages(), scenarios() and kanban(), while commandScenario() is a separate document
 * for the slash commands. The listener's address is the only state and nothing changes it, so the
 * methods can be called in any order and give the same strings each time. Entries that refer to
 * each other rely on that: they repeat the same constant or call with the same kind.
 */
#include "MarkupSeed.h"

#include "SimFixture.h"

using namespace Qt::StringLiterals;

// The override makes the letters after it display right to left, so the name looks like
// "invoiceexe.pdf" although it ends in ".exe".
const QString MarkupSeed::attachmentName = u"invoice\u202Efdp.exe"_s;

MarkupSeed::MarkupSeed(QUrl listener)
    : m_listener(std::move(listener))
{ }

QString MarkupSeed::text(const QString &kind) const
{
    const QString address = m_listener.toString() + u'/' + QString(kind).replace(u' ', u'-');
    // All three values go into one arg() call, which fills the places in a single pass, so a
    // percent sign in a value is not taken for a place. The override is never closed, so it also
    // covers the long word after "txt.exe".
    return u"<img src=\"%1.png\"><b>%2</b> Q&A &amp; <a href=\"%1\">link</a> "
           u"<font size=\"7\">big</font> \u202Etxt.exe %3"_s.arg(address, kind, longWord());
}

QString MarkupSeed::identifier(const QString &kind) const
{
    // Without attributes there is no address here, so an identifier can show up as bold or resized
    // text but cannot cause a request. "other model" gives
    // "<b>other-model</b>Q&A&amp;<font>www…</font>".
    const QString name = QString(kind).replace(u' ', u'-');
    return u"<b>%1</b>Q&A&amp;<font>%2</font>"_s.arg(name, longWord());
}

QString MarkupSeed::longWord()
{
    // It holds no space, so a layout that wraps only between words cannot break it.
    return QString(5000, u'w');
}

JSONValue MarkupSeed::seed() const
{
    // Both of the named bot's chats get the same messages, with the same message ids; they differ
    // in id and in the archived flag.
    const auto session = [&](const QString &id, bool archived) {
        return JSONObject{{u"id"_s, id}, {u"title"_s, text(u"chat title"_s)}, {u"started_at"_s, 1765872000},
            {u"last_active"_s, 1765875600}, {u"archived"_s, archived}, {u"messages"_s, messages()}};
    };
    // Only the id and the times are plain. Even the state is markup, so it matches no state a
    // screen may know by name. The last run, 1765800000, and the next, 1765900000, lie on either
    // side of the chats' start at 1765872000.
    const auto job = [&](const QString &id) {
        return JSONObject{{u"id"_s, id}, {u"name"_s, text(u"job name"_s)}, {u"prompt"_s, text(u"job prompt"_s)},
            {u"script"_s, text(u"job script"_s)}, {u"last_error"_s, text(u"job error"_s)},
            {u"schedule_display"_s, text(u"job schedule"_s)}, {u"state"_s, text(u"job state"_s)},
            {u"last_run_at"_s, 1765800000}, {u"next_run_at"_s, 1765900000}};
    };
    // One string serves the provider's list and the two bots that name a model, so both bots use a
    // model that is on offer.
    const QString model = identifier(u"model"_s);
    // The expensive model must be spelled exactly as in the provider's list, hence the same
    // identifier() call in both. markupBot needs fromUtf8() because its override character takes
    // several bytes, which fromLatin1() would turn into separate characters. namedBot is plain
    // ASCII, so either conversion gives the same text and the key under "bots" matches the
    // profile's name. The third bot has neither chats, jobs nor a model.
    return JSONObject{
        {u"users"_s,
            JSONArray{JSONObject{{u"username"_s, QString::fromLatin1(SimFixture::username)},
                {u"password"_s, QString::fromLatin1(SimFixture::password)}}}},
        {u"tokens"_s, JSONArray{QString::fromLatin1(SimFixture::token)}},
        {u"model_providers"_s,
            JSONArray{JSONObject{{u"slug"_s, u"markup"_s}, {u"name"_s, text(u"provider"_s)},
                {u"models"_s, JSONArray{model, identifier(u"other model"_s)}}}}},
        {u"expensive_models"_s, JSONArray{identifier(u"other model"_s)}},
        {u"profiles"_s,
            JSONArray{
                JSONObject{{u"name"_s, QString::fromUtf8(namedBot)}, {u"display_name"_s, text(u"bot name"_s)},
                    {u"model"_s, model},
                    {u"sessions"_s,
                        JSONArray{session(QString::fromLatin1(chat), false),
                            session(QString::fromLatin1(archivedChat), true)}},
                    {u"jobs"_s, JSONArray{job(u"markup-job"_s)}}},
                JSONObject{{u"name"_s, QString::fromUtf8(markupBot)}, {u"model"_s, model},
                    {u"sessions"_s,
                        JSONArray{JSONObject{{u"id"_s, u"markup-bot-chat"_s}, {u"title"_s, text(u"chat title"_s)},
                            {u"started_at"_s, 1765872000}, {u"last_active"_s, 1765870000}}}},
                    {u"jobs"_s, JSONArray{job(u"markup-bot-job"_s)}}},
                JSONObject{{u"name"_s, QString::fromLatin1(otherBot)}, {u"display_name"_s, text(u"other bot name"_s)}},
            }},
        {u"scenarios"_s, scenarios()},
        {u"kanban"_s, kanban()},
        {u"bot_capabilities"_s,
            JSONObject{{u"plugins"_s,
                           JSONArray{JSONObject{
                               {u"name"_s, text(u"plugin"_s)}, {u"description"_s, text(u"plugin description"_s)}}}},
                {u"bots"_s,
                    JSONObject{{QString::fromLatin1(namedBot),
                        JSONObject{{u"mcp_servers"_s,
                                       JSONArray{JSONObject{{u"name"_s, text(u"mcp server"_s)},
                                           {u"description"_s, text(u"mcp description"_s)}}}},
                            {u"skills"_s,
                                JSONArray{JSONObject{{u"name"_s, text(u"skill"_s)},
                                    {u"description"_s, text(u"skill description"_s)}}}}}}}}}},
    };
}

JSONValue MarkupSeed::messages() const
{
    // Shared by the call in m2 and its result in m3, so that both name the same tool.
    const QString toolName = text(u"tool name"_s);
    // A call's arguments are a string that itself holds JSON. Writing them with toJson() escapes
    // the quotes in the markup; joining the string by hand would break it.
    const QString arguments = QString::fromUtf8(JSONValue(JSONObject{{u"query"_s, text(u"tool input"_s)}}).toJson());
    const QString handoffArguments = QString::fromUtf8(JSONValue(
        JSONObject{{u"target"_s, text(u"hand-off target"_s)},
            {u"message"_s, text(u"hand-off message"_s)}}).toJson());
    // The timestamps rise by one from m1 to m7, in step with the list. m2 has no content of its
    // own, just reasoning and two calls: t1 is answered by m3 and t2 by m4, and a changed id would
    // part a result from its call. In m5 the sender loses its double quotes but keeps its tags,
    // whose attributes then stand unquoted. The blank line in m6 puts the mail link in a Markdown
    // paragraph of its own.
    return JSONArray{
        JSONObject{{u"id"_s, u"m1"_s}, {u"role"_s, u"user"_s}, {u"content"_s, text(u"user message"_s)},
            {u"timestamp"_s, 1765872000},
            {u"attachments"_s,
                JSONArray{JSONObject{{u"path"_s, u"/uploads/"_s + attachmentName}, {u"name"_s, attachmentName},
                    {u"mime"_s, u"application/pdf"_s}}}}},
        JSONObject{{u"id"_s, u"m2"_s}, {u"role"_s, u"assistant"_s}, {u"content"_s, QString()},
            {u"reasoning"_s, text(u"reasoning"_s)},
            {u"tool_calls"_s,
                JSONArray{JSONObject{{u"id"_s, u"t1"_s}, {u"type"_s, u"function"_s},
                              {u"function"_s, JSONObject{{u"name"_s, toolName}, {u"arguments"_s, arguments}}}},
                    JSONObject{{u"id"_s, u"t2"_s}, {u"type"_s, u"function"_s},
                        {u"function"_s,
                            JSONObject{{u"name"_s, u"message_agent"_s}, {u"arguments"_s, handoffArguments}}}}}},
            {u"timestamp"_s, 1765872001}},
        JSONObject{{u"id"_s, u"m3"_s}, {u"role"_s, u"tool"_s}, {u"tool_call_id"_s, u"t1"_s}, {u"tool_name"_s, toolName},
            {u"content"_s, text(u"tool output"_s)}, {u"timestamp"_s, 1765872002}},
        JSONObject{{u"id"_s, u"m4"_s}, {u"role"_s, u"tool"_s}, {u"tool_call_id"_s, u"t2"_s},
            {u"tool_name"_s, u"message_agent"_s}, {u"content"_s, text(u"hand-off result"_s)},
            {u"timestamp"_s, 1765872003}},
        JSONObject{{u"id"_s, u"m5"_s}, {u"role"_s, u"user"_s},
            {u"content"_s, u"Message from agent '"_s + text(u"sender"_s).remove(u'"') + u"': "_s + text(u"hand-off"_s)},
            {u"timestamp"_s, 1765872004}},
        JSONObject{{u"id"_s, u"m6"_s}, {u"role"_s, u"assistant"_s},
            {u"content"_s, text(u"reply"_s) + u"\n\n[Write to us]("_s + QString::fromLatin1(mailLink) + u')'},
            {u"timestamp"_s, 1765872005}},
        JSONObject{{u"id"_s, u"m7"_s}, {u"role"_s, u"user"_s}, {u"content"_s, text(u"chat preview"_s)},
            {u"timestamp"_s, 1765872006}},
    };
}

JSONValue MarkupSeed::scenarios() const
{
    // Wraps a type and its payload as one step; each step made here uses the default delay of 50.
    const auto event = [](const QString &type, JSONObject payload, int delay = 50) {
        return JSONObject{{u"delay"_s, delay}, {u"event"_s, JSONObject{{u"type"_s, type}, {u"payload"_s, payload}}}};
    };
    // Each scenario ends with this step, which carries the whole reply and the status "complete".
    const auto complete = [&](const QString &kind) {
        return event(u"message.complete"_s, JSONObject{{u"text"_s, text(kind)}, {u"status"_s, u"complete"_s}});
    };
    // The first two entries are chosen by their prompt; the last has no "match" and stands after
    // them. The approval and secret steps are not events, so they are written out without event().
    // In the last entry "lt1" ties the tool's start to its completion, and the delta and the final
    // message carry the same "live reply" text, so the finished reply equals the streamed one.
    return JSONArray{
        JSONObject{{u"match"_s, QString::fromLatin1(approvalPrompt)},
            {u"steps"_s,
                JSONArray{event(u"status.update"_s, JSONObject{{u"text"_s, text(u"status"_s)}}),
                    JSONObject{{u"approval"_s,
                        JSONObject{{u"command"_s, text(u"approval command"_s)},
                            {u"description"_s, text(u"approval description"_s)},
                            {u"choices"_s, JSONArray{u"once"_s, u"session"_s, u"always"_s, u"deny"_s}}}}},
                    complete(u"approval reply"_s)}}},
        JSONObject{{u"match"_s, QString::fromLatin1(secretPrompt)},
            {u"steps"_s,
                JSONArray{JSONObject{{u"secret"_s,
                              JSONObject{{u"env_var"_s, text(u"secret variable"_s)},
                                  {u"prompt"_s, text(u"secret prompt"_s)}}}},
                    complete(u"secret reply"_s)}}},
        JSONObject{{u"steps"_s,
            JSONArray{event(u"reasoning.delta"_s, JSONObject{{u"text"_s, text(u"live reasoning"_s)}}),
                event(u"tool.start"_s,
                    JSONObject{{u"id"_s, u"lt1"_s}, {u"name"_s, text(u"live tool"_s)},
                        {u"args"_s, JSONObject{{u"query"_s, text(u"live tool input"_s)}}}}),
                event(u"tool.complete"_s,
                    JSONObject{{u"id"_s, u"lt1"_s}, {u"name"_s, text(u"live tool"_s)},
                        {u"result"_s, text(u"live tool output"_s)}}),
                event(u"message.delta"_s, JSONObject{{u"text"_s, text(u"live reply"_s)}}), complete(u"live reply"_s)}}},
    };
}

JSONValue MarkupSeed::kanban() const
{
    // The assignee and the run's profile are both namedBot, a bot that seed() defines. The times
    // follow the story: created at 1765800000, run started at 1765802400, comment at 1765810000.
    const JSONObject task{{u"id"_s, u"k1"_s}, {u"title"_s, text(u"task title"_s)}, {u"body"_s, text(u"task body"_s)},
        {u"status"_s, u"running"_s}, {u"assignee"_s, QString::fromLatin1(namedBot)}, {u"priority"_s, 1},
        {u"created_at"_s, 1765800000}, {u"latest_summary"_s, text(u"task summary"_s)},
        {u"result"_s, text(u"task result"_s)}, {u"last_failure_error"_s, text(u"task error"_s)},
        {u"comments"_s,
            JSONArray{JSONObject{{u"id"_s, 1}, {u"author"_s, text(u"comment author"_s)},
                {u"body"_s, text(u"comment"_s)}, {u"created_at"_s, 1765810000}}}},
        {u"runs"_s,
            JSONArray{JSONObject{{u"id"_s, 1}, {u"profile"_s, QString::fromLatin1(namedBot)},
                {u"status"_s, u"running"_s}, {u"summary"_s, text(u"run summary"_s)}, {u"started_at"_s, 1765802400}}}}};
    // "current" must equal the slug of a board in the list, so the slug stays plain and the two
    // names carry the markup.
    return JSONObject{{u"current"_s, u"markup"_s},
        {u"boards"_s,
            JSONArray{JSONObject{{u"slug"_s, u"markup"_s}, {u"name"_s, text(u"board name"_s)},
                {u"display_name"_s, text(u"board display name"_s)}, {u"tasks"_s, JSONArray{task}}}}}};
}

JSONValue MarkupSeed::commandScenario() const
{
    // Both entries under "exec" return this same output.
    const JSONObject output{{u"result"_s, JSONObject{{u"output"_s, text(u"command output"_s)}}}};
    // Each pair is a command and its description. The second command's name is markup too, with
    // its spaces removed so that it stays one word: it begins "/<imgsrc=". Under "exec" the keys
    // are names without the slash.
    return JSONObject{
        {u"catalog"_s,
            JSONObject{{u"result"_s,
                JSONObject{{u"pairs"_s,
                    JSONArray{JSONArray{u"/markup"_s, text(u"command description"_s)},
                        JSONArray{u"/"_s + text(u"command"_s).remove(u' '), text(u"command description"_s)},
                        JSONArray{u"/status"_s, text(u"status description"_s)}}}}}}},
        {u"exec"_s, JSONObject{{u"markup"_s, output}, {u"status"_s, output}}},
    };
}
