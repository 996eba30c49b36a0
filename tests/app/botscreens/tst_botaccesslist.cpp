// A bot's access list against voderi-sim: the items read for the bot and kind, the search over
// names and descriptions, switches that change a row only once the server confirmed them, managed
// items that cannot be switched, a failed switch that re-reads the list, a failed load that keeps
// the rows, and the sample item of preview mode.
#include "RunTask.h"
#include "SimBotCapabilities.h"
#include "SimFixture.h"
#include "botscreens/BotAccessList.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/ServerWorkspace.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Item = SimBotCapabilities::Item;

// The bot "coder" with two MCP servers (one provided by a plugin) and three skills, and its
// server's workspace.
struct AccessFixture
{
    SimFixture sim;
    std::unique_ptr<ServerWorkspace> server;

    AccessFixture()
    {
        SimBotCapabilities::Bot &coder = sim.sim->botCapabilities().bot(u"coder"_s);
        coder.servers = {
            Item{u"files"_s, u"Local disk"_s, true, u"toolkit"_s}, Item{u"github"_s, u"Issues"_s, false, std::nullopt}};
        coder.skills = {Item{u"web-search"_s, u"Finds pages"_s, true, std::nullopt},
            Item{u"Summarise"_s, QString(), false, std::nullopt},
            Item{u"calendar"_s, u"Reads the WEB calendar"_s, false, std::nullopt}};
        const auto client = sim.server();
        server = std::make_unique<ServerWorkspace>(
            sim.connection(), client, runTask(client->profiles()), std::make_shared<MemoryUserDefaults>());
    }

    std::unique_ptr<BotAccessList> list(BotCapabilityKind kind) const
    {
        auto list = std::make_unique<BotAccessList>();
        list->setServer(server.get());
        list->setProfileID(u"coder"_s);
        list->setKind(kind);
        return list;
    }

    int skillWrites() const { return sim.sim->requestCount("PUT", "/api/skills/toggle"); }
};

QStringList rowIDs(const BotAccessList &list)
{
    QStringList ids;
    for (const BotCapability &row : list.values())
        ids.append(row.id);
    return ids;
}

} // namespace

class BotAccessListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAndSearches_data();
    void loadsAndSearches();
    void switchesWaitForTheServer();
    void failedSwitchRereadsTheList();
    void failedLoadKeepsTheRows();
    void previewModeShowsASample();
};

void BotAccessListTest::loadsAndSearches_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("no search: every item, by name")
        << QString() << QStringList{u"calendar"_s, u"Summarise"_s, u"web-search"_s};
    QTest::newRow("name in another case") << u"SUMM"_s << QStringList{u"Summarise"_s};
    QTest::newRow("description alone") << u"pages"_s << QStringList{u"web-search"_s};
    QTest::newRow("name or description") << u"web"_s << QStringList{u"calendar"_s, u"web-search"_s};
    QTest::newRow("used as typed, not trimmed") << u" web"_s << QStringList{u"calendar"_s};
    QTest::newRow("nothing matches") << u"zzz"_s << QStringList();
}

void BotAccessListTest::loadsAndSearches()
{
    QFETCH(QString, search);
    QFETCH(QStringList, rows);

    AccessFixture f;
    const auto list = f.list(BotCapabilityKind::skills);
    QVERIFY(list->isLoading());
    runTask(list->load());
    QVERIFY(!list->isLoading());
    QVERIFY(!list->error());
    list->setSearch(search);
    QCOMPARE(rowIDs(*list), rows);
    // The placeholder depends on the items, not on the rows the search leaves.
    QCOMPARE(list->itemCount(), 3);
}

void BotAccessListTest::switchesWaitForTheServer()
{
    AccessFixture f;
    const auto list = f.list(BotCapabilityKind::mcp);
    runTask(list->load());
    QCOMPARE(rowIDs(*list), (QStringList{u"files"_s, u"github"_s}));
    QCOMPARE(list->data(list->index(0), BotAccessList::ManagedByPluginRole), u"toolkit"_s);

    // A managed item cannot be switched: nothing is sent.
    runTask(list->toggle(u"files"_s, false));
    QVERIFY(list->items().at(0).enabled);
    QVERIFY(!list->isSaved());
    QCOMPARE(f.sim.sim->requestCount("PUT", "/api/mcp/servers/files/enabled"), 0);

    // The row changes once the server confirmed; "Saved" shows.
    StartedTask<void> write(list->toggle(u"github"_s, true));
    QVERIFY(list->isSaving());
    QVERIFY(!list->items().at(1).enabled);
    // During the write neither a load nor another switch starts.
    runTask(list->load());
    QVERIFY(!list->isLoading());
    write.result();
    QVERIFY(!list->isSaving());
    QVERIFY(list->isSaved());
    QVERIFY(list->items().at(1).enabled);
    QCOMPARE(f.sim.sim->requestCount("PUT", "/api/mcp/servers/github/enabled"), 1);
    QVERIFY(f.sim.sim->botCapabilities().bot(u"coder"_s).servers.at(1).enabled);
}

void BotAccessListTest::failedSwitchRereadsTheList()
{
    AccessFixture f;
    const auto list = f.list(BotCapabilityKind::skills);
    runTask(list->load());
    // Meanwhile the server's state changed.
    f.sim.sim->botCapabilities().bot(u"coder"_s).skills[1].enabled = true;
    f.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"locked"})"_ba), 1, u"api/skills/toggle"_s);

    runTask(list->toggle(u"calendar"_s, true));
    QCOMPARE(list->error(), std::optional(u"Voderi (500): locked"_s));
    QVERIFY(!list->isSaved());
    QVERIFY(!list->isSaving());
    // The rows show the server's state as read again.
    QCOMPARE(rowIDs(*list), (QStringList{u"calendar"_s, u"Summarise"_s, u"web-search"_s}));
    QVERIFY(!list->items().at(0).enabled);
    QVERIFY(list->items().at(1).enabled);

    // When the reading fails too, the rows stay and the switch's failure shows.
    f.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"locked"})"_ba), 1, u"api/skills/toggle"_s);
    f.sim.sim->injectFault(SimFault::withStatus(503, R"({"detail":"busy"})"_ba), 1, u"api/skills"_s, "GET");
    f.sim.sim->botCapabilities().bot(u"coder"_s).skills[1].enabled = false;
    runTask(list->toggle(u"calendar"_s, true));
    QCOMPARE(list->error(), std::optional(u"Voderi (500): locked"_s));
    QVERIFY(list->items().at(1).enabled);
    QCOMPARE(f.skillWrites(), 2);
}

void BotAccessListTest::failedLoadKeepsTheRows()
{
    AccessFixture f;
    const auto list = f.list(BotCapabilityKind::skills);
    runTask(list->load());
    runTask(list->toggle(u"calendar"_s, true));
    QVERIFY(list->isSaved());

    f.sim.sim->injectFault(SimFault::withStatus(503, R"({"detail":"busy"})"_ba), 1, u"api/skills"_s, "GET");
    runTask(list->load());
    QCOMPARE(list->error(), std::optional(u"Voderi (503): busy"_s));
    QCOMPARE(list->itemCount(), 3);
    // A load leaves "Saved" as it was; the error wins where both would show.
    QVERIFY(list->isSaved());

    // Retrying clears the error.
    runTask(list->load());
    QVERIFY(!list->error());
}

void BotAccessListTest::previewModeShowsASample()
{
    const std::unique_ptr<ServerWorkspace> server(
        ServerWorkspace::preview(ServerConnection{QUuid::createUuid(), u"sample"_s, u"https://example.com"_s},
            std::make_shared<MemoryUserDefaults>()));
    BotAccessList list;
    list.setServer(server.get());
    list.setProfileID(server->profiles().first().id);
    list.setKind(BotCapabilityKind::mcp);
    runTask(list.load());
    QCOMPARE(rowIDs(list), QStringList{u"preview"_s});
    QCOMPARE(list.items().first().name, u"Preview MCP servers"_s);
    QVERIFY(list.items().first().enabled);

    runTask(list.toggle(u"preview"_s, false));
    QVERIFY(!list.items().first().enabled);
    QVERIFY(list.isSaved());
}

QTEST_GUILESS_MAIN(BotAccessListTest)
#include "tst_botaccesslist.moc"
