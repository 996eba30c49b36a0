/*
 * Drives DashboardServer calls against a simulated server and judges them from two sides: the
 * value or error the caller gets, and the requests and state the simulator holds afterwards. Each
 * test starts from the bot "coder" as init() sets it up, then changes that state or injects a
 * reply before starting the task under test. Faults are meant for a limited number of matching
 * requests, so they must be placed right before the call they target. Errors are turned into short
 * texts, which lets one table hold successes and failures.
 */
#include "Outcome.h"
#include "RunTask.h"
#include "SimBotCapabilities.h"
#include "SimFixture.h"
#include "api/BotCapability.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The defaults describe an entry that is off and belongs to no plugin.
SimBotCapabilities::Item item(
    const QString &name, const QString &description, bool enabled = false, std::optional<QString> plugin = {})
{
    return {name, description, enabled, std::move(plugin)};
}

JSONValue bodyOf(const HttpRequest &request)
{
    return JSONValue::parse(request.body);
}

// Writes both keys even when a list is empty and keeps the order of the names, so comparisons
// against it are strict about both.
JSONValue pluginLists(const QStringList &enabled, const QStringList &disabled)
{
    JSONArray on, off;
    for (const QString &name : enabled)
        on.append(name);
    for (const QString &name : disabled)
        off.append(name);
    return JSONObject{{u"enabled"_s, on}, {u"disabled"_s, off}};
}

// Keeps the order of the listing, which the sorting checks depend on.
QStringList namesOf(const QList<BotCapability> &capabilities)
{
    QStringList names;
    for (const BotCapability &capability : capabilities)
        names.append(capability.name);
    return names;
}

} // namespace

// Listing and switching a bot's plugins, MCP servers and skills, and creating bots, against
// voderi-sim.
class BotCapabilitiesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, not just every test function, so
    // changes made to the simulator do not carry over from one row to the next.
    void init();
    void cleanup();

    void kinds();
    void listingsAreSortedAndRead_data();
    void listingsAreSortedAndRead();
    void listingShapes_data();
    void listingShapes();
    void switchingSkillsAndServers_data();
    void switchingSkillsAndServers();
    void switchNotConfirmed();
    void pluginSwitchRewritesBothLists_data();
    void pluginSwitchRewritesBothLists();
    void unreadableConfigurationWritesNothing_data();
    void unreadableConfigurationWritesNothing();
    void quickPluginSwitchesLoseNothing();
    void creatingABot();
    void creationReplyIsChecked_data();
    void creationReplyIsChecked();

private:
    // The references come from inside the fixture and are valid only between init() and cleanup().
    SimServer &sim() const { return *m_fixture->sim; }
    SimBotCapabilities &capabilities() const { return m_fixture->sim->botCapabilities(); }

    std::unique_ptr<SimFixture> m_fixture;
    std::shared_ptr<DashboardServer> m_server;
};

void BotCapabilitiesTest::init()
{
    m_fixture = std::make_unique<SimFixture>();
    m_server = m_fixture->server();
    // The names are stored out of order and chosen to tell sortings apart. Plain character order
    // gives Item2, item1, item10, and ignoring case alone gives item1, item10, Item2. The expected
    // item1, Item2, item10 needs case ignored and numbers compared by value.
    capabilities().plugins()
        = {item(u"item10"_s, u"Tenth"_s), item(u"Item2"_s, u"Second"_s), item(u"item1"_s, u"First"_s)};
    // For plugins the on state comes from these lists, not from the items above. Item2 is on,
    // item10 is off, and item1, which is in neither list, is expected to read as off.
    capabilities().bot(u"coder"_s).config
        = JSONObject{{u"model"_s, u"sim-large"_s}, {u"plugins"_s, pluginLists({u"Item2"_s}, {u"item10"_s})}};
    // Only item10 carries a plugin, so the listing test can check both a server with an owner and
    // one without.
    capabilities().bot(u"coder"_s).servers = {item(u"item10"_s, u"Files"_s, true, u"toolkit"_s),
        item(u"Item2"_s, u"Search"_s, false), item(u"item1"_s, u"Mail"_s, true)};
    capabilities().bot(u"coder"_s).skills
        = {item(u"item10"_s, u"Cook"_s, false), item(u"Item2"_s, u"Write"_s, true), item(u"item1"_s, u"Read"_s, true)};
}

void BotCapabilitiesTest::cleanup()
{
    // The order matters: the client is closed and events are drained while both objects still
    // exist, then the client is released before the fixture that supplied it.
    m_server->close();
    drainEvents();
    m_server.reset();
    m_fixture.reset();
}

void BotCapabilitiesTest::kinds()
{
    // Pins the order of the cases as well as their number.
    QCOMPARE(allCases<BotCapabilityKind>(),
        (QList{BotCapabilityKind::plugins, BotCapabilityKind::mcp, BotCapabilityKind::skills}));
    QCOMPARE(rawValue(BotCapabilityKind::mcp), u"mcp"_s);
    QCOMPARE(fromRawValue<BotCapabilityKind>(u"skills"), BotCapabilityKind::skills);
    // Raw values are matched by exact case, and an unknown one gives no value.
    QCOMPARE(fromRawValue<BotCapabilityKind>(u"Skills"), std::nullopt);
}

void BotCapabilitiesTest::listingsAreSortedAndRead_data()
{
    QTest::addColumn<BotCapabilityKind>("kind");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QStringList>("details");
    // An empty string in this column means that no plugin is expected.
    QTest::addColumn<QString>("managedByPlugin");
    // In the order item1, Item2, item10.
    QTest::newRow("plugins") << BotCapabilityKind::plugins << QByteArray("/api/dashboard/plugins/hub")
                             << QList<bool>{false, true, false} << QStringList{u"First"_s, u"Second"_s, u"Tenth"_s}
                             << QString();
    QTest::newRow("mcp") << BotCapabilityKind::mcp << QByteArray("/api/mcp/servers") << QList<bool>{true, false, true}
                         << QStringList{u"Mail"_s, u"Search"_s, u"Files"_s} << "toolkit";
    QTest::newRow("skills") << BotCapabilityKind::skills << QByteArray("/api/skills") << QList<bool>{true, true, false}
                            << QStringList{u"Read"_s, u"Write"_s, u"Cook"_s} << QString();
}

void BotCapabilitiesTest::listingsAreSortedAndRead()
{
    QFETCH(BotCapabilityKind, kind);
    QFETCH(QByteArray, path);
    QFETCH(QList<bool>, enabled);
    QFETCH(QStringList, details);
    QFETCH(QString, managedByPlugin);
    const QList<BotCapability> list = runTask(m_server->botCapabilities(kind, u"coder"_s));
    // A failed comparison leaves the function, so the loop and the fixed indexes below can rely on
    // three entries.
    QCOMPARE(namesOf(list), (QStringList{u"item1"_s, u"Item2"_s, u"item10"_s}));
    for (qsizetype i = 0; i < list.size(); ++i) {
        QCOMPARE(list[i].id, list[i].name);
        QCOMPARE(list[i].enabled, enabled[i]);
        QCOMPARE(list[i].detail, details[i]);
    }
    // Index 2 is item10 after sorting, the one entry that has an owner, and only in the servers
    // list.
    QCOMPARE(
        list[2].managedByPlugin, managedByPlugin.isEmpty() ? std::nullopt : std::optional<QString>(managedByPlugin));
    QCOMPARE(list[0].managedByPlugin, std::nullopt);
    // With no matching request, value(0) gives a default one, so the profile check fails instead
    // of reading past the end.
    const auto request = sim().requestsTo("GET", path).value(0);
    QCOMPARE(request.query.queryItemValue(u"profile"_s), u"coder"_s);
    QVERIFY(request.body.isEmpty());
}

void BotCapabilitiesTest::listingShapes_data()
{
    QTest::addColumn<BotCapabilityKind>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    const auto plugins = BotCapabilityKind::plugins;
    const auto mcp = BotCapabilityKind::mcp;
    const auto skills = BotCapabilityKind::skills;
    // Each kind has its own envelope: skills come as a bare array, plugins under "plugins" and
    // servers under "servers". The first three rows swap these and must be refused.
    QTest::newRow("skills as an object") << skills << QByteArray(R"({"skills":[]})") << "invalidResponse";
    QTest::newRow("plugins as a bare array") << plugins << QByteArray(R"([])") << "invalidResponse";
    QTest::newRow("servers under another key") << mcp << QByteArray(R"({"plugins":[]})") << "invalidResponse";
    QTest::newRow("empty skills") << skills << QByteArray("[]") << "";
    QTest::newRow("described skill") << skills << QByteArray(R"([{"name":"s","enabled":true,"description":"Reads"}])")
                                     << "s on, Reads";
    QTest::newRow("inactive plugin") << plugins
                                     << QByteArray(R"({"plugins":[{"name":"p","runtime_status":"inactive"}]})")
                                     << "p off";
    // One entry with an unusable status fails the whole listing, even though "p" is valid.
    QTest::newRow("plugin in error") << plugins << QByteArray(R"({"plugins":[{"name":"p","runtime_status":"enabled"},
        {"name":"q","runtime_status":"error"}]})")
                                     << "invalidResponse";
    // A plugin's state is read from "runtime_status", and an "enabled" flag does not stand in for
    // it.
    QTest::newRow("plugin status missing")
        << plugins << QByteArray(R"({"plugins":[{"name":"p","enabled":true}]})") << "invalidResponse";
    // Optional fields are lenient: a description or plugin of the wrong kind is treated as absent,
    // while name and state must be valid.
    QTest::newRow("numeric description") << skills << QByteArray(R"([{"name":"s","enabled":true,"description":4}])")
                                         << "s on";
    QTest::newRow("server from a plugin")
        << mcp << QByteArray(R"({"servers":[{"name":"m","enabled":false,"plugin":"kit"}]})") << "m off, from kit";
    QTest::newRow("server plugin not text")
        << mcp << QByteArray(R"({"servers":[{"name":"m","enabled":false,"plugin":7}]})") << "m off";
    // The owning plugin is reported for servers only. This row and the next carry the same field
    // and it is ignored.
    QTest::newRow("skill with a plugin") << skills << QByteArray(R"([{"name":"s","enabled":false,"plugin":"kit"}])")
                                         << "s off";
    QTest::newRow("plugin with a plugin")
        << plugins << QByteArray(R"({"plugins":[{"name":"p","runtime_status":"enabled","plugin":"kit"}]})") << "p on";
    QTest::newRow("server state as text")
        << mcp << QByteArray(R"({"servers":[{"name":"m","enabled":"true"}]})") << "invalidResponse";
    QTest::newRow("empty name") << skills << QByteArray(R"([{"name":"","enabled":true}])") << "invalidResponse";
    QTest::newRow("element not an object") << skills << QByteArray(R"(["s"])") << "invalidResponse";
}

void BotCapabilitiesTest::listingShapes()
{
    QFETCH(BotCapabilityKind, kind);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    // The fault below applies to one GET under api/. Signing in first keeps any request made for
    // that from using it up.
    runTask(m_server->signIn());
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/"_s, "GET");
    StartedTask<QList<BotCapability>> listing(m_server->botCapabilities(kind, u"coder"_s));
    QStringList described;
    // Entries and errors end up in the same list of texts, so a row can expect either. A server
    // "m" that is off and owned by "kit" becomes "m off, from kit".
    try {
        for (const BotCapability &listed : listing.result()) {
            QString text = listed.name + (listed.enabled ? u" on"_s : u" off"_s);
            if (!listed.detail.isEmpty())
                text += u", "_s + listed.detail;
            if (listed.managedByPlugin)
                text += u", from "_s + *listed.managedByPlugin;
            described.append(text);
        }
    } catch (...) {
        described.append(outcomeText(std::current_exception()));
    }
    // An empty listing joins to an empty string, which is what the "empty skills" row expects.
    QCOMPARE(described.join(u"; "), outcome);
}

void BotCapabilitiesTest::switchingSkillsAndServers_data()
{
    QTest::addColumn<BotCapabilityKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // A skill is named in the body and sent to a fixed path, whereas a server is named in the path
    // and its body holds only state and profile.
    QTest::newRow("skill") << BotCapabilityKind::skills << "item10" << QByteArray("/api/skills/toggle")
                           << QByteArray(R"({"name":"item10","enabled":true,"profile":"coder"})");
    QTest::newRow("server") << BotCapabilityKind::mcp << "Item2" << QByteArray("/api/mcp/servers/Item2/enabled")
                            << QByteArray(R"({"enabled":true,"profile":"coder"})");
    // The slash has to be sent as %2F, or the name would split into two path segments.
    QTest::newRow("server named with a slash and a space")
        << BotCapabilityKind::mcp << "files/local disk" << QByteArray("/api/mcp/servers/files%2Flocal%20disk/enabled")
        << QByteArray(R"({"enabled":true,"profile":"coder"})");
}

void BotCapabilitiesTest::switchingSkillsAndServers()
{
    QFETCH(BotCapabilityKind, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    // The simulator answers 404 for a server it does not know, so the one with the awkward name
    // must exist first.
    capabilities().bot(u"coder"_s).servers.append(item(u"files/local disk"_s, u"Disk"_s));
    runTask(m_server->setBotCapability(kind, name, true, u"coder"_s));
    const auto request = sim().requestsTo("PUT", path).value(0);
    QCOMPARE(bodyOf(request), JSONValue::parse(body));
    QCOMPARE(request.query.queryItemValue(u"profile"_s), u"coder"_s);

    // The entries used here start out off, so finding one on proves that the switch took effect in
    // the simulator.
    const auto switched = runTask(m_server->botCapabilities(kind, u"coder"_s));
    const auto entry = std::find_if(
        switched.cbegin(), switched.cend(), [&](const BotCapability &candidate) { return candidate.name == name; });
    // The end check must come first, since it guards the access to the entry.
    QVERIFY(entry != switched.cend() && entry->enabled);
    // Switching off goes to the same path as switching on, hence two requests there.
    runTask(m_server->setBotCapability(kind, name, false, u"coder"_s));
    QCOMPARE(sim().requestCount("PUT", path), 2);
}

void BotCapabilitiesTest::switchNotConfirmed()
{
    // Status 200 is not enough: the reply must be an object whose "ok" is the boolean true. Each
    // pass injects a fault for a single request.
    for (const QByteArray reply : {R"({"ok":false})", R"({"ok":"true"})", R"([])", ""}) {
        sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/skills/toggle"_s);
        QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::skills, u"item1"_s, false, u"coder"_s)),
            u"invalidResponse"_s);
    }
    // The text after the status is the simulator's own message, passed through to the caller.
    QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::mcp, u"missing"_s, true, u"coder"_s)),
        u"server 404: Not found: missing"_s);
    // A name of two dots would act as a step up in the path, so it ends in an invalid URL error
    // and not in a request for another address.
    QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::mcp, u".."_s, true, u"coder"_s)),
        u"voderi: "_s + VoderiError(VoderiError::Kind::invalidURL).message());
    // A server without a name is refused before anything is sent.
    sim().clearRequests();
    QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::mcp, QString(), true, u"coder"_s)),
        u"invalidResponse"_s);
    QVERIFY(sim().requests().isEmpty());
}

void BotCapabilitiesTest::pluginSwitchRewritesBothLists_data()
{
    QTest::addColumn<QByteArray>("plugins");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("enabledAfter");
    QTest::addColumn<QStringList>("disabledAfter");
    const QByteArray both = R"({"enabled":["b","a"],"disabled":["a","c"]})";
    // The name is taken out of both lists and appended to the one it belongs in. Switching "a" on
    // gives enabled b, a and disabled c; switching it off gives enabled b and disabled c, a.
    QTest::newRow("on") << both << true << QStringList{u"b"_s, u"a"_s} << QStringList{u"c"_s};
    QTest::newRow("off") << both << false << QStringList{u"b"_s} << QStringList{u"c"_s, u"a"_s};
    // Every occurrence goes before the name is added once: a, b, a becomes b, then b, a.
    QTest::newRow("on, listed twice") << QByteArray(R"({"enabled":["a","b","a"],"disabled":["a"]})") << true
                                      << QStringList{u"b"_s, u"a"_s} << QStringList();
    // A null byte array means that the section is left out of the configuration, unlike the text
    // "null" in the next row.
    QTest::newRow("no plugins section") << QByteArray() << true << QStringList{u"a"_s} << QStringList();
    QTest::newRow("plugins section null") << QByteArray("null") << false << QStringList() << QStringList{u"a"_s};
    // A section of the wrong kind counts as empty and is replaced. A wrong list inside a proper
    // section is refused instead, as unreadableConfigurationWritesNothing() shows.
    QTest::newRow("plugins section not an object")
        << QByteArray(R"(["b"])") << true << QStringList{u"a"_s} << QStringList();
    QTest::newRow("lists null") << QByteArray(R"({"enabled":null,"disabled":null})") << false << QStringList()
                                << QStringList{u"a"_s};
    QTest::newRow("one list missing") << QByteArray(R"({"disabled":["c"]})") << true << QStringList{u"a"_s}
                                      << QStringList{u"c"_s};
}

void BotCapabilitiesTest::pluginSwitchRewritesBothLists()
{
    QFETCH(QByteArray, plugins);
    QFETCH(bool, enabled);
    QFETCH(QStringList, enabledAfter);
    QFETCH(QStringList, disabledAfter);
    // These two entries have nothing to do with plugins. They show whether a switch touches other
    // parts of the configuration.
    JSONObject config{{u"model"_s, u"sim-large"_s}, {u"toolsets"_s, JSONArray{u"web"_s}}};
    if (!plugins.isNull())
        config.insert(u"plugins"_s, JSONValue::parse(plugins));
    capabilities().bot(u"coder"_s).config = config;

    runTask(m_server->setBotCapability(BotCapabilityKind::plugins, u"a"_s, enabled, u"coder"_s));
    // A plugin switch is a read followed by a write. Both must name the bot, or the lists of one
    // bot could be written to another.
    const auto read = sim().requestsTo("GET", "/api/config").value(0);
    QCOMPARE(read.query.queryItemValue(u"profile"_s), u"coder"_s);
    const auto write = sim().requestsTo("PUT", "/api/config").value(0);
    QCOMPARE(write.query.queryItemValue(u"profile"_s), u"coder"_s);
    // Only the plugins section is sent; the rest of the configuration stays.
    QCOMPARE(bodyOf(write),
        JSONValue(JSONObject{{u"profile"_s, u"coder"_s},
            {u"config"_s, JSONObject{{u"plugins"_s, pluginLists(enabledAfter, disabledAfter)}}}}));
    QCOMPARE(capabilities().bot(u"coder"_s).config[u"toolsets"], JSONValue(JSONArray{u"web"_s}));
}

void BotCapabilitiesTest::unreadableConfigurationWritesNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    // A switch sends both lists whole, so going on after a misread one would erase the names in
    // it. These replies must therefore stop it before the write.
    QTest::newRow("enabled list as text") << QByteArray(R"({"plugins":{"enabled":"a","disabled":[]}})");
    // A single element that is not text makes the list unreadable; it is not skipped, since
    // skipping it would drop it from the configuration.
    QTest::newRow("disabled list with a number") << QByteArray(R"({"plugins":{"enabled":[],"disabled":["a",1]}})");
    QTest::newRow("list as object") << QByteArray(R"({"plugins":{"enabled":{"a":true}}})");
    QTest::newRow("configuration as array") << QByteArray(R"([{"plugins":{"enabled":["b"]}}])");
    QTest::newRow("configuration as text") << QByteArray(R"("plugins")");
    QTest::newRow("empty configuration reply") << QByteArray();
}

void BotCapabilitiesTest::unreadableConfigurationWritesNothing()
{
    QFETCH(QByteArray, reply);
    // The fault covers GET only, so a PUT sent by mistake would still reach the simulator and be
    // counted.
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/config"_s, "GET");
    QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::plugins, u"a"_s, true, u"coder"_s)),
        u"invalidResponse"_s);
    QCOMPARE(sim().requestCount("PUT", "/api/config"), 0);

    // A failed read stops the switch as well, but the caller sees the server's status and message
    // in place of invalidResponse.
    sim().injectFault(SimFault::withStatus(500, R"({"detail":"down"})"), 1, u"api/config"_s, "GET");
    QCOMPARE(outcomeOf(m_server->setBotCapability(BotCapabilityKind::plugins, u"a"_s, true, u"coder"_s)),
        u"server 500: down"_s);
    QCOMPARE(sim().requestCount("PUT", "/api/config"), 0);
}

void BotCapabilitiesTest::quickPluginSwitchesLoseNothing()
{
    capabilities().bot(u"coder"_s).config = JSONObject{{u"plugins"_s, pluginLists({}, {u"item1"_s})}};
    // The three tasks are started before any is awaited. Each reads and rewrites the same two
    // lists, so if their reads overlapped, the last write would undo the others.
    StartedTask<void> first(m_server->setBotCapability(BotCapabilityKind::plugins, u"item1"_s, true, u"coder"_s));
    StartedTask<void> second(m_server->setBotCapability(BotCapabilityKind::plugins, u"item10"_s, true, u"coder"_s));
    StartedTask<void> third(m_server->setBotCapability(BotCapabilityKind::plugins, u"Item2"_s, false, u"coder"_s));
    // Another bot's switch does not wait for these.
    StartedTask<void> other(m_server->setBotCapability(BotCapabilityKind::skills, u"x"_s, true, u"writer"_s));
    // The results are collected before the state is checked, because the configuration is final
    // only once all three writes are done.
    first.result();
    second.result();
    third.result();
    // The bot "writer" has no skill "x", so the error shows that this request did reach the
    // simulator.
    QCOMPARE(outcomeOf(other), u"server 404: Not found: x"_s);

    // Traced in order: item1 moves from disabled to enabled, item10 is added after it, then Item2
    // is added to disabled.
    QCOMPARE(capabilities().bot(u"coder"_s).config[u"plugins"], pluginLists({u"item1"_s, u"item10"_s}, {u"Item2"_s}));
    // Each read came after the previous write.
    QStringList order;
    // Only the configuration path is counted, so requests for the other bot do not disturb the
    // sequence.
    for (const HttpRequest &request : sim().requests()) {
        if (request.path == "/api/config")
            order.append(QString::fromLatin1(request.method));
    }
    QCOMPARE(order, (QStringList{u"GET"_s, u"PUT"_s, u"GET"_s, u"PUT"_s, u"GET"_s, u"PUT"_s}));
    QCOMPARE(namesOf(runTask(m_server->botCapabilities(BotCapabilityKind::plugins, u"coder"_s))),
        (QStringList{u"item1"_s, u"Item2"_s, u"item10"_s}));
}

void BotCapabilitiesTest::creatingABot()
{
    const AgentProfile created = runTask(m_server->createProfile(u"Night Owl"_s, u"Works late"_s, std::nullopt));
    // The server stores the name in its own form.
    QCOMPARE(created, AgentProfile(u"night-owl"_s, u"night-owl"_s, std::nullopt));
    QCOMPARE(created.symbol, u"sparkles"_s);
    // The whole body is compared, so this also shows that "clone_from" is left out when no
    // template is given. The name is sent as typed.
    QCOMPARE(bodyOf(sim().requestsTo("POST", "/api/profiles").value(0)),
        JSONValue(JSONObject{{u"name"_s, u"Night Owl"_s}, {u"description"_s, u"Works late"_s}, {u"clone_all"_s, false},
            {u"clone_channels"_s, false}}));
    QVERIFY(sim().requestsTo("POST", "/api/profiles").value(0).query.isEmpty());

    const AgentProfile copy = runTask(m_server->createProfile(u"copy"_s, u""_s, u"coder"_s));
    QCOMPARE(copy.id, u"copy"_s);
    // Index 1 is the second POST, the one for the copy.
    QCOMPARE(bodyOf(sim().requestsTo("POST", "/api/profiles").value(1))[u"clone_from"], JSONValue(u"coder"_s));
    // The copy starts with what its template may use.
    QCOMPARE(namesOf(runTask(m_server->botCapabilities(BotCapabilityKind::mcp, u"copy"_s))),
        (QStringList{u"item1"_s, u"Item2"_s, u"item10"_s}));
    // Two of the four are the bots created above.
    QCOMPARE(runTask(m_server->profiles()).size(), 4);

    // Two separate refusals: a name already taken gives 409, and a template that does not exist
    // gives 404. Both messages come from the server.
    QCOMPARE(outcomeOf(m_server->createProfile(u"copy"_s, u""_s, std::nullopt)),
        u"server 409: A profile named copy already exists"_s);
    QCOMPARE(outcomeOf(m_server->createProfile(u"other"_s, u""_s, u"ghost"_s)), u"server 404: Profile not found"_s);
}

void BotCapabilitiesTest::creationReplyIsChecked_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    // The request asks for "owl" and the reply says "owl-2"; the id must follow the reply, as the
    // server decides the stored name.
    QTest::newRow("stored name") << QByteArray(R"({"ok":true,"name":"owl-2"})") << "owl-2";
    // A usable name does not make up for an "ok" that is false or of another kind, and the reverse
    // holds in the rows without a valid name.
    QTest::newRow("not ok") << QByteArray(R"({"ok":false,"name":"owl"})") << "invalidResponse";
    QTest::newRow("ok as text") << QByteArray(R"({"ok":"true","name":"owl"})") << "invalidResponse";
    QTest::newRow("no name") << QByteArray(R"({"ok":true})") << "invalidResponse";
    QTest::newRow("empty name") << QByteArray(R"({"ok":true,"name":""})") << "invalidResponse";
    QTest::newRow("name as number") << QByteArray(R"({"ok":true,"name":5})") << "invalidResponse";
    QTest::newRow("array") << QByteArray(R"([{"ok":true,"name":"owl"}])") << "invalidResponse";
}

void BotCapabilitiesTest::creationReplyIsChecked()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    // Limited to POST, so other requests to the profiles path do not use up the fault.
    sim().injectFault(SimFault::withStatus(200, reply), 1, u"api/profiles"_s, "POST");
    StartedTask<AgentProfile> creation(m_server->createProfile(u"owl"_s, u"d"_s, std::nullopt));
    QString result;
    // Either the id or the error text lands in one string, which is compared with the row's
    // outcome.
    try {
        result = creation.result().id;
    } catch (...) {
        result = outcomeText(std::current_exception());
    }
    QCOMPARE(result, outcome);
}

// The tasks need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(BotCapabilitiesTest)
#include "tst_botcapabilities.moc"
