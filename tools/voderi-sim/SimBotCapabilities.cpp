/*
 * Serves plugins, MCP servers, skills, configuration and profile creation over HTTP from state
 * held in memory. The constructor fills that state from the seed and registers route(), which
 * matches the path, checks the profile and hands the request to a helper. Settings live in m_bots
 * by profile name, but whether a profile exists is decided by the server's own list, so the two
 * are looked up separately. Writes change the state in place and show in later reads.
 */
#include "SimBotCapabilities.h"

#include "SimJson.h"
#include "SimServer.h"

using namespace Qt::StringLiterals;

namespace {

// How the dashboard names a new profile: lower case, words joined by hyphens.
QString profileSlug(const QString &name)
{
    // Skipping empty parts collapses repeated spaces: "  My  Bot " becomes "my-bot". A blank name
    // gives an empty string, which createProfile() refuses.
    return name.trimmed().toLower().split(u' ', Qt::SkipEmptyParts).join(u'-');
}

bool listed(const JSONValue &names, const QString &name)
{
    return names.array().contains(JSONValue(name));
}

QList<SimBotCapabilities::Item> itemsOf(const JSONValue &entries)
{
    QList<SimBotCapabilities::Item> items;
    // The plugin stays unset when the entry names none, and listItems() then leaves the key out.
    for (const JSONValue &entry : entries.array())
        items.append({entry[u"name"].string().value_or(QString()), entry[u"description"].string().value_or(QString()),
            entry[u"enabled"].boolValue(), entry[u"plugin"].string()});
    return items;
}

} // namespace

SimBotCapabilities::SimBotCapabilities(SimServer &server)
    : m_server(server)
{
    const JSONValue &seed = server.data().botCapabilities;
    m_plugins = itemsOf(seed[u"plugins"]);
    for (const auto &bot : seed[u"bots"].object())
        m_bots.insert(bot.key,
            {bot.value[u"config"].object(), itemsOf(bot.value[u"mcp_servers"]), itemsOf(bot.value[u"skills"])});
    // The route captures this object, which must therefore live as long as the server can call it.
    server.addRoute(
        [this](const HttpRequest &request, const QStringList &segments) { return route(request, segments); });
}

// An empty result means the request is not handled here; an error reply means it is, but was
// refused.
std::optional<HttpResponse> SimBotCapabilities::route(const HttpRequest &request, const QStringList &segments)
{
    const QByteArray &method = request.method;
    // Tested first because creation carries its name in the body and needs no existing profile in
    // the query.
    if (segments == QStringList{u"api"_s, u"profiles"_s} && method == "POST")
        return createProfile(requestJson(request));

    const QString profile = request.query.queryItemValue(u"profile"_s, QUrl::FullyDecoded);
    const bool hub = segments == QStringList{u"api"_s, u"dashboard"_s, u"plugins"_s, u"hub"_s};
    // Only the start of the path is compared; the segment counts further down tell a listing from
    // a switch.
    const bool servers = segments.mid(0, 3) == QStringList{u"api"_s, u"mcp"_s, u"servers"_s};
    const bool skills = segments.mid(0, 2) == QStringList{u"api"_s, u"skills"_s};
    const bool config = segments == QStringList{u"api"_s, u"config"_s};
    // Foreign paths must leave before the profile check, which would answer them with 404.
    if (!hub && !servers && !skills && !config)
        return std::nullopt;
    // Has to precede the lookup in m_bots, whose operator[] adds an entry for whatever name it is
    // given.
    if (!knowsProfile(profile))
        return detailReply(404, u"Profile not found"_s);
    const JSONValue body = requestJson(request);
    // A write names its profile in both the query and the body. A body without one differs from
    // the query and is refused too.
    if (method == "PUT" && body[u"profile"].string() != profile)
        return detailReply(400, u"The body names another profile"_s);

    // A known profile without seeded settings gets an empty Bot here.
    Bot &bot = m_bots[profile];
    if (hub && method == "GET")
        return listPlugins(profile);
    if (servers && segments.size() == 3 && method == "GET")
        return listItems(bot.servers, true);
    // The server's name is the fourth part of the path, as in api/mcp/servers/NAME/enabled,
    // whereas a skill is named in the body.
    if (servers && segments.size() == 5 && segments[4] == u"enabled" && method == "PUT")
        return switchItem(bot.servers, segments[3], body[u"enabled"]);
    if (skills && segments.size() == 2 && method == "GET")
        return listItems(bot.skills, false);
    if (skills && segments.size() == 3 && segments[2] == u"toggle" && method == "PUT")
        return switchItem(bot.skills, body[u"name"].string().value_or(QString()), body[u"enabled"]);
    if (config && method == "GET")
        return jsonReply(bot.config);
    if (config && method == "PUT")
        return writeConfig(profile, body);
    return std::nullopt;
}

bool SimBotCapabilities::knowsProfile(const QString &profile) const
{
    const auto &profiles = m_server.data().profiles;
    return std::any_of(
        profiles.cbegin(), profiles.cend(), [&](const SimProfile &candidate) { return candidate.name == profile; });
}

HttpResponse SimBotCapabilities::listPlugins(const QString &profile)
{
    const JSONValue &settings = m_bots[profile].config[u"plugins"];
    JSONArray plugins;
    for (const Item &plugin : std::as_const(m_plugins)) {
        // The enabled list is consulted first, so a name in both lists is reported as enabled and
        // a name in neither as inactive.
        const QString status = listed(settings[u"enabled"], plugin.name) ? u"enabled"_s
            : listed(settings[u"disabled"], plugin.name)                 ? u"disabled"_s
                                                                         : u"inactive"_s;
        plugins.append(JSONObject{
            {u"name"_s, plugin.name}, {u"description"_s, plugin.description}, {u"runtime_status"_s, status}});
    }
    return jsonReply(JSONObject{{u"plugins"_s, plugins}});
}

HttpResponse SimBotCapabilities::listItems(const QList<Item> &items, bool servers) const
{
    JSONArray list;
    for (const Item &item : items) {
        JSONObject entry{{u"name"_s, item.name}, {u"description"_s, item.description}, {u"enabled"_s, item.enabled}};
        if (item.plugin)
            entry.insert(u"plugin"_s, *item.plugin);
        list.append(entry);
    }
    // Servers are wrapped in an object, while skills go out as a bare array.
    if (servers)
        return jsonReply(JSONObject{{u"servers"_s, list}});
    return jsonReply(list);
}

// Works on the caller's list by reference, so the switch lands in the bot's stored state.
HttpResponse SimBotCapabilities::switchItem(QList<Item> &items, const QString &name, const JSONValue &enabled)
{
    // A missing value or a text such as "false" is refused instead of being read as a switch
    // position.
    if (!enabled.isBool())
        return detailReply(400, u"enabled must be a boolean"_s);
    const auto item = std::find_if(items.begin(), items.end(), [&](const Item &entry) { return entry.name == name; });
    if (item == items.end())
        return detailReply(404, u"Not found: %1"_s.arg(name));
    item->enabled = enabled.boolValue();
    return jsonReply(JSONObject{{u"ok"_s, true}});
}

HttpResponse SimBotCapabilities::writeConfig(const QString &profile, const JSONValue &body)
{
    const JSONValue &changes = body[u"config"];
    if (!changes.isObject())
        return detailReply(400, u"config must be an object"_s);
    // Sections not sent stay as they are.
    JSONObject &config = m_bots[profile].config;
    // Each section sent replaces the stored one whole. Sending "plugins" with only an "enabled"
    // list drops the stored "disabled" list, and names from it become inactive.
    for (const auto &section : changes.object())
        config.insert(section.key, section.value);
    return jsonReply(JSONObject{{u"ok"_s, true}});
}

// Every refusal returns before anything is stored, so a failed creation leaves no half-made
// profile.
HttpResponse SimBotCapabilities::createProfile(const JSONValue &body)
{
    // The hyphenated form is what gets compared and stored, so "My Bot" collides with an existing
    // "my-bot".
    const QString name = profileSlug(body[u"name"].string().value_or(QString()));
    if (name.isEmpty() || !body[u"description"].isString())
        return detailReply(400, u"A profile name and description are required"_s);
    if (knowsProfile(name))
        return detailReply(409, u"A profile named %1 already exists"_s.arg(name));
    SimProfile profile{name, {}, std::nullopt};
    if (const auto clone = body[u"clone_from"].string()) {
        if (!knowsProfile(*clone))
            return detailReply(404, u"Profile not found"_s);
        // value() gives a copy, or an empty Bot when the source has no settings yet, without
        // adding an entry for it.
        m_bots.insert(name, m_bots.value(*clone));
        // The model is kept in the server's profile list and not in Bot, so it has to be copied
        // separately.
        for (const SimProfile &model : std::as_const(m_server.data().profiles)) {
            if (model.name == *clone)
                profile.model = model.model;
        }
    }
    m_server.data().profiles.append(profile);
    return jsonReply(JSONObject{{u"ok"_s, true}, {u"name"_s, name}});
}
