// Bot capabilities and bot creation on DashboardServer.
#include "BotCapability.h"
#include "DashboardServer.h"
#include "model/VoderiError.h"
#include "text/LocalizedStandardCollator.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lists a bot's plugins, MCP servers or skills, switches one of them on or off, and creates bot
// profiles, all through the dashboard's HTTP API. Replies are checked as they are unpacked, and a
// missing or misshapen part ends the call with an invalidResponse error. Switching runs under a
// lock keyed by profile, because the plugin case reads the configuration, edits two lists and
// writes them back. The coroutines hold a shared pointer to the server, so it outlives their
// suspensions.
[[noreturn]] void invalidResponse()
{
    throw VoderiError(VoderiError::Kind::invalidResponse);
}

QString listPath(BotCapabilityKind kind)
{
    switch (kind) {
    case BotCapabilityKind::plugins:
        return u"api/dashboard/plugins/hub"_s;
    case BotCapabilityKind::mcp:
        return u"api/mcp/servers"_s;
    case BotCapabilityKind::skills:
        return u"api/skills"_s;
    }
    return {};
}

// The item array of a listing: under "plugins" or "servers" of an object, or the reply itself.
JSONArray listItems(BotCapabilityKind kind, const JSONValue &reply)
{
    // A skills reply of [] gives an empty list, while an object in its place is refused.
    const JSONValue &items = kind == BotCapabilityKind::plugins ? reply[u"plugins"]
        : kind == BotCapabilityKind::mcp                        ? reply[u"servers"]
                                                                : reply;
    if (!items.isArray())
        invalidResponse();
    return items.array();
}

// Keeps order and duplicates. An empty list becomes an empty array, so its key is still sent after
// the last plugin has left it.
JSONArray textArray(const QStringList &texts)
{
    JSONArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// The reply body itself has to confirm the change: an "ok" of false counts as an invalid response.
void requireOk(const JSONValue &reply)
{
    if (!reply[u"ok"].boolValue())
        invalidResponse();
}

} // namespace

QCoro::Task<QList<BotCapability>> DashboardServer::botCapabilities(
    BotCapabilityKind kind, QString profileID, CancellationToken token)
{
    auto self = shared_from_this();
    const QueryItems profileQuery{{u"profile"_s, profileID}};
    const JSONValue reply = co_await json(listPath(kind), u"GET"_s, std::nullopt, profileQuery, defaultTimeout, token);
    QList<BotCapability> capabilities;
    for (const JSONValue &item : listItems(kind, reply))
        capabilities.append(BotCapability::fromJson(item, kind));
    const QCollator collator = localizedStandardCollator();
    // Stable, so names that the collator treats as equal stay in the order the server sent them.
    std::stable_sort(capabilities.begin(), capabilities.end(),
        [&](const BotCapability &a, const BotCapability &b) { return collator.compare(a.name, b.name) < 0; });
    co_return capabilities;
}

QCoro::Task<void> DashboardServer::setBotCapability(
    BotCapabilityKind kind, QString name, bool enabled, QString profileID, CancellationToken token)
{
    auto self = shared_from_this();
    // An empty server name would vanish from the path and switch "api/mcp/servers/enabled".
    if (kind == BotCapabilityKind::mcp && name.isEmpty())
        invalidResponse();
    // Held until the coroutine ends, across every request below. Without it, two plugin switches
    // of one profile could read the same lists, and the later write would undo the earlier one.
    const KeyedMutex::Lock turn = co_await m_capabilitySwitches.lock(profileID, token);
    const QueryItems profileQuery{{u"profile"_s, profileID}};
    JSONValue reply;
    if (kind == BotCapabilityKind::skills) {
        const JSONValue body = JSONObject{{u"name"_s, name}, {u"enabled"_s, enabled}, {u"profile"_s, profileID}};
        reply = co_await json(u"api/skills/toggle"_s, u"PUT"_s, body, profileQuery, defaultTimeout, token);
    } else if (kind == BotCapabilityKind::mcp) {
        // The server's name is one path segment, whatever it holds.
        const QUrl url
            = m_connection.endpoint(QStringList{u"api"_s, u"mcp"_s, u"servers"_s, name, u"enabled"_s}, profileQuery);
        const JSONValue body = JSONObject{{u"enabled"_s, enabled}, {u"profile"_s, profileID}};
        reply = co_await send(url, u"PUT"_s, body, defaultTimeout, token);
    } else {
        const JSONValue config
            = co_await json(u"api/config"_s, u"GET"_s, std::nullopt, profileQuery, defaultTimeout, token);
        // Lists read from anything but the bot's configuration would drop its other plugins
        // when written back.
        if (!config.isObject())
            invalidResponse();
        QStringList enabledPlugins = pluginNames(config[u"plugins"], u"enabled");
        QStringList disabledPlugins = pluginNames(config[u"plugins"], u"disabled");
        // The name leaves both lists before it joins one, so it ends up in exactly one place,
        // once. With enabled [a, b] and disabled [b], switching b off gives enabled [a] and
        // disabled [b]; a repeated switch changes nothing but the order.
        enabledPlugins.removeAll(name);
        disabledPlugins.removeAll(name);
        (enabled ? enabledPlugins : disabledPlugins).append(name);
        const JSONValue plugins
            = JSONObject{{u"enabled"_s, textArray(enabledPlugins)}, {u"disabled"_s, textArray(disabledPlugins)}};
        const JSONValue body
            = JSONObject{{u"profile"_s, profileID}, {u"config"_s, JSONObject{{u"plugins"_s, plugins}}}};
        reply = co_await json(u"api/config"_s, u"PUT"_s, body, profileQuery, defaultTimeout, token);
    }
    requireOk(reply);
}

QCoro::Task<AgentProfile> DashboardServer::createProfile(
    QString name, QString description, std::optional<QString> cloneFrom, CancellationToken token)
{
    auto self = shared_from_this();
    JSONObject body{
        {u"name"_s, name}, {u"description"_s, description}, {u"clone_all"_s, false}, {u"clone_channels"_s, false}};
    // Without a source profile the key is left out altogether rather than sent as null.
    if (cloneFrom)
        body.insert(u"clone_from"_s, *cloneFrom);
    const JSONValue request = body;
    const QueryItems noQuery;
    const JSONValue reply = co_await json(u"api/profiles"_s, u"POST"_s, request, noQuery, defaultTimeout, token);
    requireOk(reply);
    // The profile is built from the name in the reply, not the one asked for, so a name that the
    // server stored differently is the one the caller gets.
    const auto stored = reply[u"name"].string();
    if (!stored || stored->isEmpty())
        invalidResponse();
    co_return AgentProfile(*stored, *stored, std::nullopt);
}

// An absent or null list counts as empty. Anything else that is not an array of strings throws
// instead of being skipped: the caller writes the lists back whole, so from ["a", 3] a silently
// dropped entry would be lost from the configuration.
QStringList DashboardServer::pluginNames(const JSONValue &plugins, QStringView list)
{
    const JSONValue &names = plugins[list];
    if (names.isNull())
        return {};
    if (!names.isArray())
        invalidResponse();
    QStringList texts;
    for (const JSONValue &name : names.array()) {
        if (!name.isString())
            invalidResponse();
        texts.append(*name.string());
    }
    return texts;
}
