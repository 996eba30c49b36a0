/*
 * Turns a seed document into the state the simulator serves, and turns sessions and profiles back
 * into listed JSON. Loading flattens the nesting: jobs and sessions sit under a profile in the
 * seed but end up in lists shared by the bots, tagged with their owner's name. Missing names, ids
 * and titles become empty strings instead of errors, so a sparse seed still loads.
 */
#include "SimData.h"

JSONValue SimSession::toJson() const
{
    JSONObject object{{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
        {QStringLiteral("started_at"), startedAt}, {QStringLiteral("last_active"), lastActive},
        {QStringLiteral("message_count"), qint64(messages.size())}, {QStringLiteral("archived"), archived},
        {QStringLiteral("pinned"), pinned}};
    // The model chosen for this chat (/model … --session), as the server lists it.
    if (!model.isEmpty())
        object.insert(QStringLiteral("model"), model);
    // Searches from the newest message back, so for user "a", assistant "b", user "c" the preview
    // is the text of "c". Without a user message the member is left out.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if ((*it)[u"role"].string() == u"user") {
            object.insert(QStringLiteral("preview"), (*it)[u"content"].textContent());
            break;
        }
    }
    return object;
}

JSONValue SimProfile::toJson() const
{
    JSONObject object{{QStringLiteral("name"), name}};
    if (!displayName.isEmpty())
        object.insert(QStringLiteral("display_name"), displayName);
    // Tests presence, not emptiness: a model seeded as an empty string is still listed, unlike an
    // empty display name.
    if (model)
        object.insert(QStringLiteral("model"), *model);
    return object;
}

SimData SimData::fromSeed(const JSONValue &seed)
{
    SimData data;
    // A username seeded twice keeps the later password, because the insert replaces the earlier
    // entry.
    for (const JSONValue &user : seed[u"users"].array())
        data.passwords.insert(
            user[u"username"].string().value_or(QString()), user[u"password"].string().value_or(QString()));
    data.modelProviders = seed[u"model_providers"].array();
    data.scenarios = seed[u"scenarios"].array();
    data.kanban = SimKanbanData::fromSeed(seed[u"kanban"]);
    data.companion = seed[u"companion"];
    data.botCapabilities = seed[u"bot_capabilities"];
    for (const JSONValue &model : seed[u"expensive_models"].array())
        data.expensiveModels.insert(model.string().value_or(QString()));
    for (const JSONValue &token : seed[u"tokens"].array())
        data.tokens.insert(token.string().value_or(QString()));
    for (const JSONValue &file : seed[u"files"].array()) {
        data.files.insert(file[u"path"].string().value_or(QString()),
            {file[u"mime"].string().value_or(QStringLiteral("application/octet-stream")),
                QByteArray::fromBase64(file[u"base64"].string().value_or(QString()).toLatin1())});
    }
    for (const JSONValue &profile : seed[u"profiles"].array()) {
        SimProfile bot;
        bot.name = profile[u"name"].string().value_or(QString());
        bot.displayName = profile[u"display_name"].string().value_or(QString());
        bot.model = profile[u"model"].string();
        data.profiles.append(bot);
        for (const JSONValue &job : profile[u"jobs"].array()) {
            JSONObject owned = job.object();
            // Overwrites a "profile" the seeded job may carry, so the owner is the bot it was
            // nested under.
            owned.insert(QStringLiteral("profile"), bot.name);
            data.jobs.append(owned);
        }
        for (const JSONValue &entry : profile[u"sessions"].array()) {
            SimSession session;
            session.id = entry[u"id"].string().value_or(QString());
            session.profile = bot.name;
            session.title = entry[u"title"].string().value_or(QString());
            session.startedAt = entry[u"started_at"].number().value_or(0);
            // Falls back to the start time, so startedAt must be read first.
            session.lastActive = entry[u"last_active"].number().value_or(session.startedAt);
            session.archived = entry[u"archived"].boolValue();
            session.pinned = entry[u"pinned"].boolValue();
            session.hidden = entry[u"hidden"].boolValue();
            session.messages = entry[u"messages"].array();
            data.sessions.append(session);
        }
    }
    return data;
}

// Points into the sessions list, so the pointer must not be kept across a change to that list.
// With duplicate ids the first wins; an unknown id gives null.
SimSession *SimData::session(const QString &id)
{
    for (auto &session : sessions) {
        if (session.id == id)
            return &session;
    }
    return nullptr;
}
