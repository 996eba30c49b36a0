/*
 * Tests the dashboard simulator over HTTP through DashboardServer clients, and the parsing of
 * listen addresses without any network. Each network test builds its own SimFixture, so data added
 * or a sign-in made in one test cannot affect another. Requests take one of two routes:
 * signedInGet() lets the client sign in when it has to, while plainRequest() sends just the one
 * request, which exposes the answers given to a client that is not signed in.
 */
#include "ListenAddress.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Goes through json(), which signs in with the client's credentials when needed: in unknownPaths()
// the same client gets 401 from plainRequest() and afterwards 404 from here. The parameters are
// taken by value because the coroutine may outlive the caller's temporaries.
QCoro::Task<JSONValue> signedInGet(std::shared_ptr<DashboardServer> server, QString path, QueryItems query)
{
    co_return co_await server->json(path, u"GET"_s, std::nullopt, query, DashboardServer::defaultTimeout);
}

QCoro::Task<JSONValue> plainRequest(
    std::shared_ptr<DashboardServer> server, QString path, QString method, std::optional<JSONValue> body)
{
    const QUrl url = server->connection().endpoint(path);
    co_return co_await server->perform(url, method, body, DashboardServer::defaultTimeout);
}

// Gives the simulator a bot "many" with 60 chats, the last with 60 messages.
void addManyChats(SimFixture &fixture)
{
    // Written straight into the running simulator's data, so it has to happen before the requests
    // that read it.
    fixture.sim->data().profiles.append(SimProfile{u"many"_s, {}, std::nullopt});
    for (int i = 0; i < 60; ++i) {
        SimSession session;
        session.id = u"c"_s + QString::number(i);
        session.profile = u"many"_s;
        // Falls from 1000 for c0 to 941 for c59, so the order of adding is also the order from
        // newest to oldest.
        session.lastActive = 1000 - i;
        fixture.sim->data().sessions.append(session);
    }
    for (int i = 0; i < 60; ++i) {
        // last() is c59, the session appended in the final round above; it gets the messages m0 to
        // m59.
        fixture.sim->data().sessions.last().messages.append(
            JSONObject{{u"id"_s, u"m"_s + QString::number(i)}, {u"role"_s, u"user"_s}, {u"content"_s, u"hi"_s}});
    }
}

} // namespace

// What the simulator answers a person who tries it by hand: paths, pages, sign-in errors, the
// --listen address and a port in use.
class SimServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unknownPaths();
    void listsWithoutALimitGetAPage();
    void passwordSignInErrors_data();
    void passwordSignInErrors();
    void listenAddresses_data();
    void listenAddresses();
    void aPortInUseSaysSo();
};

void SimServerTest::unknownPaths()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // The client has a valid token, so the answer is about the path and not about the sign-in.
    auto error = errorOf<VoderiError>(signedInGet(server, u"api/nothing"_s, {}));
    QVERIFY(error && error->isServer(404));
    // Without the session cookie of a password sign-in, as a server guarding its API answers.
    const auto signedOut = fixture.server(SimFixture::passwordCredentials());
    // Has to come before the signedInGet() below, which signs this same client in. The path is
    // unknown here too, but the missing sign-in is reported first, so the answer is 401 and not
    // 404.
    error = errorOf<VoderiError>(plainRequest(signedOut, u"api/nothing"_s, u"GET"_s, std::nullopt));
    QVERIFY(error && error->isServer(401));
    error = errorOf<VoderiError>(signedInGet(signedOut, u"api/nothing"_s, {}));
    QVERIFY(error && error->isServer(404));
}

void SimServerTest::listsWithoutALimitGetAPage()
{
    SimFixture fixture;
    addManyChats(fixture);
    const auto server = fixture.server();
    const JSONValue sessions = runTask(signedInGet(server, u"api/sessions"_s, {{u"profile"_s, u"many"_s}}));
    // Of the 60 chats a page holds 50, which leaves ten and makes `has_more` true.
    QCOMPARE(sessions[u"sessions"].array().size(), 50);
    QVERIFY(sessions[u"has_more"].boolValue());
    const JSONValue messages
        = runTask(signedInGet(server, u"api/sessions/c59/messages"_s, {{u"profile"_s, u"many"_s}}));
    QCOMPARE(messages[u"messages"].array().size(), 50);
    // The total counts all the messages of the chat and not just the 50 on this page.
    QCOMPARE(messages[u"total"].number(), 60.0);
    // A limit of 0 is taken at its word and is not treated like a missing one.
    const JSONValue none
        = runTask(signedInGet(server, u"api/sessions"_s, {{u"profile"_s, u"many"_s}, {u"limit"_s, u"0"_s}}));
    QVERIFY(none[u"sessions"].array().isEmpty());
}

void SimServerTest::passwordSignInErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    // The name and password are right, so the 400 comes from the missing provider alone. The
    // detail is compared in full, so a change of the simulator's wording has to be repeated here.
    QTest::newRow("no provider") << R"({"username":"ann","password":"pw-91c2"})"_ba << 400
                                 << R"(Name a sign-in "provider": GET /api/auth/providers lists them)";
    QTest::newRow("wrong password") << R"({"provider":"basic","username":"ann","password":"x"})"_ba << 401
                                    << "Invalid username or password";
}

void SimServerTest::passwordSignInErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, detail);
    SimFixture fixture;
    // Posts the row's body as it stands. The client's own credentials are the token, so the
    // sign-in under test is only the one described by the body.
    const auto error = errorOf<VoderiError>(
        plainRequest(fixture.server(), u"auth/password-login"_s, u"POST"_s, JSONValue::parse(body)));
    QVERIFY(error && error->isServer(status));
    QCOMPARE(error->serverMessage(), detail);
}

void SimServerTest::listenAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4") << "127.0.0.1:8642"
                          << "127.0.0.1" << 8642;
    QTest::newRow("localhost") << "localhost:8642"
                               << "127.0.0.1" << 8642;
    // Port 0 is a valid request for any free port, so it must parse.
    QTest::newRow("any port") << "localhost:0"
                              << "127.0.0.1" << 0;
    QTest::newRow("IPv6") << "[::1]:9000"
                          << "::1" << 9000;
    QTest::newRow("all addresses") << "0.0.0.0:80"
                                   << "0.0.0.0" << 80;
    // From here on the texts must be refused, which a port of -1 marks.
    QTest::newRow("port alone") << "8642" << QString() << -1;
    QTest::newRow("no port") << "localhost:" << QString() << -1;
    QTest::newRow("port too large") << "localhost:70000" << QString() << -1;
    QTest::newRow("host name") << "example.com:80" << QString() << -1;
}

void SimServerTest::listenAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = ListenAddress::parse(text);
    // The port doubles as the expected outcome: 0 and above mean that the text parses, -1 that it
    // does not. The host and port are compared only when there is an address.
    QCOMPARE(address.has_value(), port >= 0);
    if (address) {
        QCOMPARE(address->host.toString(), host);
        QCOMPARE(int(address->port), port);
    }
}

void SimServerTest::aPortInUseSaysSo()
{
    // Already listening when its constructor returns, and it keeps the port until the end of the
    // test.
    SimFixture first;
    SimServer second(SimData{});
    QVERIFY(!second.listen(QHostAddress::LocalHost, first.sim->port()));
    QVERIFY2(second.listenError().contains(u"in use"), qPrintable(second.listenError()));
}

QTEST_GUILESS_MAIN(SimServerTest)
#include "tst_simserver.moc"
