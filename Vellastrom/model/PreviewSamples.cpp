/*
 * Builds the made-up bots, chats, messages and jobs shown in preview mode. Jobs and chats are
 * written as JSON and pass through the same fromJson readers as server data, so their keys must be
 * ones those readers know. Texts and most ids are fixed, while times, message ids and connection
 * ids are made anew on each call.
 */
#include "model/PreviewSamples.h"

#include "text/UuidText.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

double secondsNow()
{
    // Dividing as double keeps the milliseconds: 1500 ms becomes 1.5 s.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QStringList titles(const QString &profileID)
{
    if (profileID == u"developer")
        return {u"A fresh start for the desktop app"_s, u"Review the streaming implementation"_s,
            u"Plan the next release"_s};
    if (profileID == u"research")
        return {
            u"Notes on local-first software"_s, u"Compare agent architectures"_s, u"A reading list for the weekend"_s};
    // Reached by "default" and by every id not named above, so a bot added in preview mode has
    // chats too.
    return {u"A little space to think"_s, u"Plan a slower weekend"_s, u"Ideas worth coming back to"_s};
}

ChatMessage message(const QString &role, const QString &content)
{
    // Each call makes a new id, so reading the same sample chat twice gives equal texts under
    // different message ids.
    return ChatMessage(newUuidText(), role, content, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
}

} // namespace

namespace PreviewSamples {

QString placeholderURL()
{
    return u"https://preview.vellastrom.invalid"_s;
}

ServerConnection connection(const QString &name)
{
    return ServerConnection{QUuid::createUuid(), name, placeholderURL()};
}

QList<AgentProfile> profiles()
{
    return {AgentProfile(u"default"_s, u"Personal"_s, std::nullopt, u"sparkles"_s),
        AgentProfile(u"developer"_s, u"Developer"_s, std::nullopt, u"terminal"_s),
        AgentProfile(u"research"_s, u"Research"_s, std::nullopt, u"book.closed"_s)};
}

QList<VoderiJob> jobs(const QList<AgentProfile> &profiles)
{
    const QStringList names{u"A morning briefing"_s, u"Weekly project review"_s};
    const QStringList prompts{u"Gather the highlights and help me plan the day."_s,
        u"Review this week’s progress and suggest what to do next."_s};
    const QStringList schedules{u"Every day at 08:00"_s, u"Every Friday at 16:00"_s};
    QList<VoderiJob> jobs;
    // The shorter of the two limits ends the loop: one profile gives one job, and an empty list
    // gives none.
    for (int i = 0; i < 2 && i < profiles.size(); ++i) {
        // The first job is due 3600 s from now and the second 7200 s. These times do not follow
        // the schedule texts, which are plain display strings here.
        const JSONObject json{{u"id"_s, u"preview-job-"_s + QString::number(i)}, {u"name"_s, names[i]},
            {u"prompt"_s, prompts[i]}, {u"schedule_display"_s, schedules[i]},
            {u"next_run_at"_s, secondsNow() + 3600.0 * (i + 1)}, {u"enabled"_s, true}};
        jobs.append(VoderiJob::fromJson(json, profiles[i].id));
    }
    return jobs;
}

QList<VoderiSession> chats(const AgentProfile &profile)
{
    const QStringList chatTitles = titles(profile.id);
    // Read once, so the chats lie exactly 4000 s apart.
    const double now = secondsNow();
    QList<VoderiSession> chats;
    for (int i = 0; i < chatTitles.size(); ++i) {
        // The ids run from preview-0 to preview-2 for each bot alike, so a sample chat is
        // identified only together with its bot. Their ages are 0, 4000 and 8000 s, which puts the
        // newest first.
        const JSONObject json{{u"id"_s, u"preview-"_s + QString::number(i)}, {u"title"_s, chatTitles[i]},
            {u"preview"_s, i == 0 ? u"A question, an idea, a plan. Start here."_s : u"Pick up where we left off."_s},
            {u"last_active"_s, now - 4000.0 * i}, {u"message_count"_s, 2}};
        chats.append(VoderiSession::fromJson(json));
    }
    return chats;
}

QList<ChatMessage> messages(const VoderiSession &chat, const AgentProfile &profile)
{
    const QString greeting = u"Let’s make a little room for this.\n\nThis is your **"_s + profile.name
        + u"** agent’s space. Your conversations, memory, and tools stay with this profile, so you can move "
          u"between different kinds of work without losing the thread.\n\nWhat would you like to explore first?"_s;
    return {message(u"user"_s, chat.title), message(u"assistant"_s, greeting)};
}

VoderiSession archivedChat(const AgentProfile &profile)
{
    // 2,600,000 s is about 30 days, well beyond the 8000 s of the oldest listed chat. The bot's id
    // is part of this chat's id, as in preview-archived-research.
    const JSONObject json{{u"id"_s, u"preview-archived-"_s + profile.id}, {u"title"_s, u"Notes from last month"_s},
        {u"preview"_s, u"Kept for later: the notes and what came of them."_s}, {u"last_active"_s, secondsNow() - 2'600'000},
        {u"message_count"_s, 2}, {u"archived"_s, true}};
    return VoderiSession::fromJson(json);
}

QList<ChatMessage> archivedMessages(const AgentProfile &profile)
{
    // Not const, because message() makes messages without attachments and the file is added
    // afterwards.
    ChatMessage notes = message(u"user"_s, u"Here are my notes from last month."_s);
    notes.attachments.append(MessageAttachment(u"/preview/notes.txt"_s, u"text/plain"_s, u"notes.txt"_s,
        "Notes\n\n- Read more, scroll less.\n- Walk before work.\n- Call the family on Sundays.\n"_ba));
    return {notes,
        message(u"assistant"_s,
            u"Three good habits. **"_s + profile.name
                + u"** will keep them here; restore this conversation to pick them up again."_s)};
}

} // namespace PreviewSamples
