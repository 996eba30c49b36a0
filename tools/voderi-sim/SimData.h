#pragma once

#include "SimKanbanData.h"
#include "model/JSONValue.h"

#include <QHash>
#include <QSet>

// One chat session the simulator keeps.
struct SimSession
{
    QString id;
    QString profile;
    QString title;
    double startedAt = 0;
    double lastActive = 0;
    bool archived = false;
    bool pinned = false;
    bool hidden = false;
    // A running reply: fenced edits answer session_busy.
    bool busy = false;
    qint64 revision = 1;
    qint64 generation = 1;
    QString provider;
    QString model;
    JSONArray messages;

    // The session as the dashboard lists it.
    JSONValue toJson() const;
};

// One bot.
struct SimProfile
{
    QString name;
    QString displayName;
    std::optional<QString> model;

    JSONValue toJson() const;
};

// Everything the simulator serves, loadable from a seed document:
// {"users":[{"username","password"}], "tokens":["…"], "profiles":[{"name","display_name","model",
//  "sessions":[{"id","title","started_at","last_active","archived","pinned","hidden","messages":[…]}],
//  "jobs":[{…}]}], "model_providers":[…], "expensive_models":["…"], "kanban":{…} (SimKanbanData),
//  "files":[{"path","mime","base64"}]}
struct SimData
{
    QHash<QString, QString> passwords;
    QSet<QString> tokens;
    QList<SimProfile> profiles;
    // In list order (newest activity first is computed when listing).
    QList<SimSession> sessions;
    // Scheduled jobs as the server lists them, each with its owner in "profile".
    JSONArray jobs;
    // Files the agent can show, by path: MIME type and bytes.
    QHash<QString, QPair<QString, QByteArray>> files;
    // The providers of "model.options" (its "providers" member).
    JSONArray modelProviders;
    // Models that need the user's confirmation before a chat switches to them.
    QSet<QString> expensiveModels;
    // What the scripted agent plays for a prompt (see SimAgent).
    JSONArray scenarios;
    // The kanban plugin's boards and settings.
    SimKanbanData kanban;
    // The companion plugin's state as seeded (see SimCompanion): {"avatars": {profile: avatar}}.
    JSONValue companion;
    // The bots' capabilities as seeded (see SimBotCapabilities): {"plugins": [{"name",
    // "description"}], "bots": {profile: {"config", "mcp_servers", "skills"}}}.
    JSONValue botCapabilities;

    static SimData fromSeed(const JSONValue &seed);

    SimSession *session(const QString &id);
};
