// The bots overview refresh against voderi-sim on the test clock: a loud pass at once whenever the
// Bots tab becomes what the user looks at, then a quiet one 5 s after each pass ends; nothing
// while the window is inactive, another tab is shown or a bot chat is open; a quiet failure
// keeps the message of the loud one.
#include "AppFixture.h"
#include "RunTask.h"
#include "lifecycle/BotOverviewRefresh.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

int profileReads(const SimFixture &sim)
{
    return sim.sim->requestCount("GET", "/api/profiles");
}

void failNextProfileReads(const SimFixture &sim, const QByteArray &detail, int count)
{
    sim.sim->injectFault(
        SimFault::withStatus(500, R"({"detail":")"_ba + detail + R"("})"_ba), count, u"api/profiles"_s, "GET");
}

// The refresh of the application's current server on the test clock, its window active.
struct RefreshFixture
{
    AppFixture app;
    ServerWorkspace *server = nullptr;
    std::unique_ptr<BotOverviewRefresh> refresh = std::make_unique<BotOverviewRefresh>();

    RefreshFixture()
    {
        app.addSavedConnection(u"shown"_s, SimFixture::tokenCredentials());
        app.start();
        server = app.model->currentServer();
        refresh->setClock(app.clock);
        refresh->setModel(app.model.get());
        refresh->setServer(server);
        // Whatever the application read on its own start is done before counting begins.
        QVERIFY(spinUntil([&] { return !server->isLoading(); }));
    }

    // Waits until the running pass has ended and the refresh sleeps.
    bool sleeping() const
    {
        return spinUntil([&] { return app.clock->pendingSleepCount() == 1; });
    }

    bool stopped() const
    {
        return spinUntil([&] { return app.clock->pendingSleepCount() == 0; });
    }
};

} // namespace

class BotOverviewRefreshTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTest::qWait(50); }
    void passesOnlyWhileTheOverviewIsShown_data();
    void passesOnlyWhileTheOverviewIsShown();
    void quietPassesKeepTheFirstFailure();
    void aPassReadsNewBotsAndTheirPreviews();
};

void BotOverviewRefreshTest::passesOnlyWhileTheOverviewIsShown_data()
{
    // Each row takes the overview away one way and brings it back.
    QTest::addColumn<std::function<void(RefreshFixture &, bool)>>("show");

    QTest::newRow("window activity") << std::function(
        [](RefreshFixture &f, bool shown) { f.refresh->setSceneActive(shown); });
    QTest::newRow("Bots tab") << std::function(
        [](RefreshFixture &f, bool shown) { f.app.model->setTab(shown ? AppTab::bots : AppTab::chats); });
    QTest::newRow("bot chat pushed") << std::function([](RefreshFixture &f, bool shown) {
        f.server->setBotChatPath(shown ? QList<ConversationRoute>() : QList{ConversationRoute{u"coder"_s, u"s1"_s}});
    });
}

void BotOverviewRefreshTest::passesOnlyWhileTheOverviewIsShown()
{
    QFETCH(std::function<void(RefreshFixture &, bool)>, show);
    RefreshFixture f;
    const int before = profileReads(f.app.sim);

    // The window is not active yet: nothing runs.
    drainEvents();
    QVERIFY(!f.refresh->isActive());
    QCOMPARE(profileReads(f.app.sim), before);

    // Active: a pass at once, then one 5 s after each pass ends.
    f.refresh->setSceneActive(true);
    QVERIFY(f.refresh->isActive());
    QVERIFY(f.sleeping());
    QCOMPARE(profileReads(f.app.sim), before + 1);
    f.app.clock->advance(4s);
    QVERIFY(!spinUntil([&] { return profileReads(f.app.sim) > before + 1; }, 100ms));
    f.app.clock->advance(1s);
    QVERIFY(spinUntil([&] { return profileReads(f.app.sim) == before + 2; }));
    QVERIFY(f.sleeping());

    // Taken away: the loop stops and time passes without a pass.
    show(f, false);
    QVERIFY(!f.refresh->isActive());
    QVERIFY(f.stopped());
    f.app.clock->advance(30s);
    QVERIFY(!spinUntil([&] { return profileReads(f.app.sim) > before + 2; }, 100ms));

    // Back: a pass at once, then the 5 s rhythm again.
    show(f, true);
    QVERIFY(f.refresh->isActive());
    QVERIFY(spinUntil([&] { return profileReads(f.app.sim) == before + 3; }));
    QVERIFY(f.sleeping());
    f.app.clock->advance(5s);
    QVERIFY(spinUntil([&] { return profileReads(f.app.sim) == before + 4; }));
}

void BotOverviewRefreshTest::quietPassesKeepTheFirstFailure()
{
    RefreshFixture f;
    f.server->setError(u"older"_s);

    // The first pass clears the old message and reports its own failure.
    failNextProfileReads(f.app.sim, "down", 1);
    f.refresh->setSceneActive(true);
    QVERIFY(f.sleeping());
    QCOMPARE(f.server->error(), std::optional(u"Voderi (500): down"_s));

    // Later passes that fail otherwise neither clear nor replace it.
    failNextProfileReads(f.app.sim, "still down", 2);
    for (int pass = 0; pass < 2; ++pass) {
        const int before = profileReads(f.app.sim);
        f.app.clock->advance(5s);
        QVERIFY(spinUntil([&] { return profileReads(f.app.sim) == before + 1; }));
        QVERIFY(f.sleeping());
        QCOMPARE(f.server->error(), std::optional(u"Voderi (500): down"_s));
    }

    // The server answers again: the next pass clears it.
    f.app.clock->advance(5s);
    QVERIFY(spinUntil([&] { return !f.server->error(); }));

    // A return to the overview is loud again: its failure replaces nothing quietly.
    f.refresh->setSceneActive(false);
    QVERIFY(f.stopped());
    failNextProfileReads(f.app.sim, "again", 1);
    f.refresh->setSceneActive(true);
    QVERIFY(spinUntil([&] { return f.server->error() == std::optional(u"Voderi (500): again"_s); }));
}

void BotOverviewRefreshTest::aPassReadsNewBotsAndTheirPreviews()
{
    RefreshFixture f;
    f.refresh->setSceneActive(true);
    QVERIFY(f.sleeping());
    QVERIFY(!f.server->workspace(u"scout"_s));

    // A bot added on the server, with its bot chat: one pass lists it and reads its preview.
    SimData &data = f.app.sim.sim->data();
    data.profiles.append(SimProfile{u"scout"_s, u"Scout"_s, std::nullopt});
    SimSession botChat;
    botChat.id = u"scout-chat"_s;
    botChat.profile = u"scout"_s;
    botChat.title = u"Bot Chat"_s;
    botChat.startedAt = 3000;
    botChat.lastActive = 3100;
    data.sessions.append(botChat);
    f.app.clock->advance(5s);
    QVERIFY(spinUntil([&] {
        const AgentWorkspace *scout = f.server->workspace(u"scout"_s);
        return scout && scout->botChat();
    }));
    QCOMPARE(f.server->workspace(u"scout"_s)->botChat()->id, u"scout-chat"_s);
    QVERIFY(f.sleeping());
}

QTEST_GUILESS_MAIN(BotOverviewRefreshTest)
#include "tst_botoverviewrefresh.moc"
