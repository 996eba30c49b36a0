/*
 * Drives the chat client against a simulated server and checks what it asks over the gateway, what
 * it returns and what it leaves behind. Each test builds its own SimFixture, so sessions, requests
 * and connections start fresh. The server object taken from the fixture holds the drafts and
 * cached gateways, so a second short-lived client can answer from what a first one created. Tests
 * that need a special reply replace a gateway method with setMethod, and do so before the client
 * call that should meet it.
 */
#include "RunTask.h"
#include "SimFixture.h"
#include "api/DashboardGateway.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QTest>

using Kind = VoderiError::Kind;

namespace {

// Callers mostly use the client as a temporary: it lives to the end of the full expression, and
// runTask finishes the task within it. State that must outlast a call therefore has to sit in the
// shared server.
VoderiClient clientFor(const std::shared_ptr<DashboardServer> &server)
{
    return VoderiClient(AgentProfile(QStringLiteral("coder"), std::nullopt, std::nullopt), server);
}

} // namespace

// Creating chats, the bot's default chat and the chat edits of the chat client.
class ChatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createSessionFilesADraft();
    void createSessionSendsAFreshIdempotencyKey();
    void rejectedCreationClosesItsConnection_data();
    void rejectedCreationClosesItsConnection();
    void defaultSessionIsCreatedOnceAndAnsweredFromTheDraft();
    void defaultSessionFindsAnExistingBotChat();
    void defaultSessionLookup_data();
    void defaultSessionLookup();
    void editsCheckTheSessionID();
};

// Before any prompt is sent, a new chat already counts as an unsubmitted draft, and its gateway is
// cached under the profile and session id.
void ChatsTest::createSessionFilesADraft()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto session = runTask(clientFor(server).createSession());
    QCOMPARE(session.title, QStringLiteral("New chat"));
    QVERIFY(qAbs(session.updatedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(server->isUnsubmittedDraft(QStringLiteral("coder"), session.id));
    const auto gateway = server->cachedGateway(QStringLiteral("coder"), session.id);
    // The runtime id differs from the stored session id: for a session "x" the simulator answers
    // "runtime-x".
    QCOMPARE(gateway->runtimeID(), QStringLiteral("runtime-") + session.id);
    // A draft's messages are read without asking the server.
    QVERIFY(runTask(clientFor(server).messages(session.id)).isEmpty());
    // Zero logged requests for this path proves that the empty list was not simply the server's
    // own answer.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/" + session.id.toUtf8() + "/messages"), 0);
}

// Gathers the session.create requests of all connections, so it does not matter which connection
// carried which. The keys go into a set: two fresh keys give size 2, while a reused key would
// collapse to 1.
void ChatsTest::createSessionSendsAFreshIdempotencyKey()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto first = runTask(clientFor(server).createSession());
    const auto second = runTask(clientFor(server).createSession());
    QVERIFY(first.id != second.id);
    QSet<QString> keys;
    for (const auto *connection : fixture.sim->gateway().connections()) {
        for (const JSONValue &request : connection->requests(QStringLiteral("session.create"))) {
            const JSONValue &params = request["params"];
            QCOMPARE(params["profile"].string(), QStringLiteral("coder"));
            QCOMPARE(params["source"].string(), QStringLiteral("desktop"));
            QVERIFY(!params.object().contains(u"title"));
            keys.insert(*params["idempotency_key"].string());
        }
    }
    QCOMPARE(keys.size(), 2);
    for (const QString &key : keys)
        QCOMPARE(key, key.toUpper());
}

// An empty reply marks the row where the call itself fails. The other two rows succeed as calls
// but carry no text under stored_session_id, and session_id alone is not enough to make a chat.
void ChatsTest::rejectedCreationClosesItsConnection_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no stored id") << QByteArray(R"({"session_id":"r"})");
    QTest::newRow("stored id a number") << QByteArray(R"({"stored_session_id":5,"session_id":"r"})");
    QTest::newRow("error") << QByteArray();
}

void ChatsTest::rejectedCreationClosesItsConnection()
{
    QFETCH(QByteArray, reply);
    SimFixture fixture;
    fixture.sim->gateway().setMethod(QStringLiteral("session.create"), [reply](const SimRequest &, auto &) {
        return reply.isEmpty() ? SimReply::failure(4001, QStringLiteral("no"))
                               : SimReply::success(JSONValue::parse(reply));
    });
    const auto server = fixture.server();
    QVERIFY(errorOf<VoderiError>(clientFor(server).createSession()));
    // The close may reach the simulator only after the task has thrown, so the state is polled
    // instead of read once.
    QVERIFY(spinUntil([&] { return !fixture.sim->gateway().connections().value(0)->isOpen(); }));
}

void ChatsTest::defaultSessionIsCreatedOnceAndAnsweredFromTheDraft()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // Starting one millisecond early lets a creation stamp from the preceding millisecond still
    // pass the lower bound.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const auto created = runTask(clientFor(server).defaultSession());
    QCOMPARE(created.title, QStringLiteral("Bot Chat"));
    // Made now, it is dated now: the lists show it first.
    QVERIFY(created.updatedAt >= before && created.updatedAt <= QDateTime::currentDateTimeUtc());
    // This stored copy is what the later calls answer from, so it must equal the returned session
    // in full.
    QCOMPARE(server->botDraft(QStringLiteral("coder")), std::optional(created));
    const SimSession *stored = fixture.sim->data().session(created.id);
    QVERIFY(stored && stored->hidden);
    const JSONValue create
        = fixture.sim->gateway().connections().value(0)->requests(QStringLiteral("session.create"))[0];
    QVERIFY(create["params"]["follow_profile_config"].boolValue());

    // Counted after the creation, so an equal count later shows that the second call opened no
    // connection.
    const int connections = int(fixture.sim->gateway().connections().size());
    // Answered from the draft, it keeps the time it was made.
    QTest::qWait(5);
    QCOMPARE(runTask(clientFor(server).defaultSession()), created);
    QCOMPARE(int(fixture.sim->gateway().connections().size()), connections);
    QCOMPARE(runTask(clientFor(server).defaultSessionPreview()), std::optional(created));

    // After its first prompt the chat is found on the server by its title.
    server->markSubmitted(QStringLiteral("coder"), created.id);
    // Only the id is compared now, because the session comes from the server's list and no longer
    // from the draft.
    QCOMPARE(runTask(clientFor(server).defaultSession()).id, created.id);
    // The total includes the sessions the fixture starts with; creating a second bot chat would
    // make it four.
    QCOMPARE(fixture.sim->data().sessions.size(), 3);
}

void ChatsTest::defaultSessionFindsAnExistingBotChat()
{
    SimFixture fixture;
    SimSession botChat;
    botChat.id = QStringLiteral("bot1");
    botChat.profile = QStringLiteral("coder");
    botChat.title = QStringLiteral("Bot Chat");
    botChat.hidden = true;
    botChat.messages = JSONValue::parse(R"([{"id":"m1","role":"user","content":"hi"},
                                            {"id":"m2","role":"assistant","content":"Hello there"}])")
                           .array();
    fixture.sim->data().sessions.append(botChat);
    const auto server = fixture.server();
    const auto found = runTask(clientFor(server).defaultSession());
    QCOMPARE(found.id, QStringLiteral("bot1"));
    // Finding an existing chat needs the connection for the lookup only, so it is closed
    // afterwards.
    QVERIFY(spinUntil([&] { return !fixture.sim->gateway().connections().value(0)->isOpen(); }));
    const auto preview = runTask(clientFor(server).defaultSessionPreview());
    // The text comes from m2, the later message, not from the user's m1.
    QCOMPARE(preview->preview, QStringLiteral("Hello there"));
    const JSONValue list = fixture.sim->gateway().connections().value(0)->requests(QStringLiteral("session.list"))[0];
    // The parameters are compared as a whole, so an extra one fails too. Hidden sessions must be
    // asked for, since the bot chat is stored hidden.
    QCOMPARE(list["params"],
        JSONValue(JSONObject{{"profile", "coder"}, {"title", "Bot Chat"}, {"include_hidden", true}, {"limit", 200}}));
}

// The found column holds the expected session id, an empty text when no chat matches, or "invalid"
// when the lookup must throw.
void ChatsTest::defaultSessionLookup_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("found");
    QTest::newRow("first of two") << QByteArray(
        R"({"sessions":[{"id":"a","title":"Bot Chat"},{"id":"b","title":"Bot Chat"}]})")
                                  << "a";
    // A resolved id replaces the listed one, so "a" becomes "c"; the next row shows that an empty
    // one is ignored.
    QTest::newRow("resolved id") << QByteArray(R"({"sessions":[{"id":"a","title":"Bot Chat","resolved_id":"c"}]})")
                                 << "c";
    QTest::newRow("empty resolved id") << QByteArray(R"({"sessions":[{"id":"a","title":"Bot Chat","resolved_id":""}]})")
                                       << "a";
    // Two rules in one row: an entry that is no object is passed over without failing the reply,
    // and the title is compared with its case.
    QTest::newRow("title checked by the client")
        << QByteArray(R"({"sessions":["x",{"id":"a","title":"bot chat"}]})") << "";
    QTest::newRow("no sessions array") << QByteArray(R"({"sessions":{}})") << "invalid";
}

// Calls findDefaultSession directly, because defaultSession creates a chat when none is found and
// would hide an empty result.
void ChatsTest::defaultSessionLookup()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, found);
    SimFixture fixture;
    fixture.sim->gateway().setMethod(QStringLiteral("session.list"),
        [reply](const SimRequest &, auto &) { return SimReply::success(JSONValue::parse(reply)); });
    const auto server = fixture.server();
    const auto gateway = runTask(server->gateway(QStringLiteral("coder"), std::nullopt));
    if (found == u"invalid") {
        const auto error = errorOf<VoderiError>(clientFor(server).findDefaultSession(gateway));
        QVERIFY(error && error->is(Kind::invalidResponse));
    } else {
        const auto session = runTask(clientFor(server).findDefaultSession(gateway));
        QCOMPARE(session ? session->id : QString(), found);
    }
    // The test opened this gateway itself, so it also closes it.
    gateway->close();
}

void ChatsTest::editsCheckTheSessionID()
{
    SimFixture fixture;
    const auto client = clientFor(fixture.server());
    // In a URL path an empty, "." or ".." segment would address something other than a session, so
    // these ids are refused.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const auto error = errorOf<VoderiError>(client.deleteSession(id));
        QVERIFY(error && error->is(Kind::invalidResponse));
    }
    // A space passes the short check of a deletion but not the full one of a rename.
    auto error = errorOf<VoderiError>(client.deleteSession(QStringLiteral("a b")));
    // A missing session, not an invalid response, shows that the id got past the client's check.
    QVERIFY(error && error->is(Kind::sessionMissing));
    error = errorOf<VoderiError>(client.renameSession(QStringLiteral("a b"), QStringLiteral("x")));
    QVERIFY(error && error->is(Kind::invalidResponse));
    runTask(client.renameSession(QStringLiteral("s1"), QStringLiteral(" Spaced ")));
    // The title is stored as given, with its outer spaces.
    QCOMPARE(fixture.sim->data().session(QStringLiteral("s1"))->title, QStringLiteral(" Spaced "));
    runTask(client.setSessionArchived(QStringLiteral("s1"), true));
    QVERIFY(fixture.sim->data().session(QStringLiteral("s1"))->archived);
    // Deletion comes last because the edits above need s1 to exist.
    runTask(client.deleteSession(QStringLiteral("s1")));
    QVERIFY(!fixture.sim->data().session(QStringLiteral("s1")));
}

QTEST_GUILESS_MAIN(ChatsTest)
#include "tst_chats.moc"
