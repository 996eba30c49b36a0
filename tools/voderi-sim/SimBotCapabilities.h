#pragma once

#include "http/HttpResponse.h"
#include "model/JSONValue.h"

#include <QHash>

#include <optional>

class SimServer;
struct HttpRequest;

// What each bot may use and how bots are made: the plugins hub, MCP servers and skills per
// profile with their switches, the profile's configuration (read, and written section by
// section), and profile creation, optionally cloned from another profile. Items are listed in
// the order they were added; the client sorts them.
class SimBotCapabilities
{
public:
    struct Item
    {
        QString name;
        QString description;
        bool enabled = false;
        // The plugin that provides an MCP server.
        std::optional<QString> plugin;
    };
    struct Bot
    {
        // The profile's configuration; its "plugins" section lists "enabled" and "disabled" names.
        JSONObject config;
        QList<Item> servers;
        QList<Item> skills;
    };

    explicit SimBotCapabilities(SimServer &server);

    // The plugins installed on the server, each with its description; a bot's configuration
    // says whether it is enabled, disabled or inactive there.
    QList<Item> &plugins() { return m_plugins; }
    Bot &bot(const QString &profile) { return m_bots[profile]; }

private:
    std::optional<HttpResponse> route(const HttpRequest &request, const QStringList &segments);
    bool knowsProfile(const QString &profile) const;
    HttpResponse listPlugins(const QString &profile);
    HttpResponse listItems(const QList<Item> &items, bool withPlugin) const;
    HttpResponse switchItem(QList<Item> &items, const QString &name, const JSONValue &enabled);
    HttpResponse writeConfig(const QString &profile, const JSONValue &body);
    HttpResponse createProfile(const JSONValue &body);

    SimServer &m_server;
    QList<Item> m_plugins;
    QHash<QString, Bot> m_bots;
};
