/*
 * Runs DashboardServer against a simulated HTTP server and checks signing in, request headers,
 * error mapping, redirects and closing. A test takes a server from a SimFixture, may queue faults
 * bound to a path and a number of uses, and then runs the coroutine through runTask for its value
 * or errorOf for its error. Besides the outcome, many tests compare how often the simulator was
 * asked for a path. Those counts add up over the life of a fixture, so a call made just to sign in
 * first is part of the expected number. Faults have to be queued before the call they should hit.
 */
#include "RunTask.h"
#include "SecretLog.h"
#include "SimFixture.h"
#include "errors/CancelledError.h"
#include "errors/JsonError.h"
#include "errors/NetworkError.h"
#include "model/VoderiError.h"

#include <QTest>

using namespace std::chrono_literals;
using Kind = VoderiError::Kind;

namespace {

// Starts the calls first and awaits them afterwards. A QCoro task runs eagerly up to its first
// suspension, so the requests overlap; awaiting inside the first loop would run them one after
// another and never test concurrent sign-in. The shared pointer is taken by value so that the
// coroutine frame keeps the server alive.
QCoro::Task<QList<int>> profileCounts(std::shared_ptr<DashboardServer> server, int callers)
{
    std::vector<QCoro::Task<QList<AgentProfile>>> calls;
    for (int i = 0; i < callers; ++i)
        calls.push_back(server->profiles());
    QList<int> counts;
    // Results are collected in the order the calls were started, whichever reply comes in first.
    for (auto &call : calls)
        counts.append(int((co_await call).size()));
    co_return counts;
}

// Sends a GET without a body. The path is a value and not a reference, because the coroutine can
// still be suspended after the caller's argument is gone.
QCoro::Task<JSONValue> get(std::shared_ptr<DashboardServer> server, QString path,
    DashboardServer::Timeout timeout = DashboardServer::defaultTimeout)
{
    co_return co_await server->json(path, QStringLiteral("GET"), std::nullopt, {}, timeout);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, while initTestCase() and cleanupTestCase() run once around the whole set.
class DashboardServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void concurrentFirstRequestsSignInOnce_data();
    void concurrentFirstRequestsSignInOnce();
    void requestsCarryTheHeaders();
    void unauthorizedResetsTheSignIn();
    void forbiddenKeepsTheSignIn();
    void htmlPageIsWebLoginAndResets();
    void replyMapping_data();
    void replyMapping();
    void emptyReplyIsNull();
    void nonJsonReplyIsAJsonError();
    void droppedConnectionIsATransportFailure();
    void requestPastItsTimeOutTimesOut();
    void redirects_data();
    void redirects();
    void missingCredentialsSendNothing_data();
    void missingCredentialsSendNothing();
    void providerChoice_data();
    void providerChoice();
    void failedSignInIsRetried();
    void profileListShapes();
    void closeCancelsAndRefuses();
    void bodyThatCannotBeWrittenSendsNothing();
};

void DashboardServerTest::initTestCase()
{
    // This has to come before the first test signs in, since the check in cleanupTestCase() covers
    // the whole run.
    SecretLog::start();
}

void DashboardServerTest::cleanupTestCase()
{
    // A failure here lists the leaks but belongs to no single test, because the log is examined
    // once at the end.
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

void DashboardServerTest::concurrentFirstRequestsSignInOnce_data()
{
    QTest::addColumn<bool>("usePassword");
    QTest::newRow("token") << false;
    QTest::newRow("password") << true;
}

void DashboardServerTest::concurrentFirstRequestsSignInOnce()
{
    QFETCH(bool, usePassword);
    SimFixture fixture;
    const auto server
        = fixture.server(usePassword ? SimFixture::passwordCredentials() : SimFixture::tokenCredentials());
    // Ten callers must each see the simulator's two profiles, so the expected list is ten times
    // the number 2.
    QCOMPARE(runTask(profileCounts(server, 10)), QList<int>(10, 2));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 1);
    // Only a password sign-in looks up the providers and posts a login, so the token row expects 0
    // for both. Sign-in is shared between the callers, but the profile requests are not: ten calls
    // make ten requests.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/providers"), usePassword ? 1 : 0);
    QCOMPARE(fixture.sim->requestCount("POST", "/auth/password-login"), usePassword ? 1 : 0);
    QCOMPARE(fixture.sim->requestCount("GET", "/api/profiles"), 10);

    // Signed in: no further sign-in request.
    runTask(server->profiles());
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 1);
}

void DashboardServerTest::requestsCarryTheHeaders()
{
    SimFixture fixture;
    runTask(fixture.server()->profiles());
    const auto request = fixture.sim->requestsTo("GET", "/api/profiles").value(0);
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer sim-token-7f3a"));

    SimFixture passwordFixture;
    runTask(passwordFixture.server(SimFixture::passwordCredentials())->profiles());
    const auto login = passwordFixture.sim->requestsTo("POST", "/auth/password-login").value(0);
    // The body is parsed before comparing, so its spacing does not matter.
    QCOMPARE(JSONValue::parse(login.body),
        JSONValue(JSONObject{{"provider", "basic"}, {"username", "ann"}, {"password", "pw-91c2"}, {"next", ""}}));
    // After a password login the session travels as a cookie, and no bearer header may go along
    // with it.
    const auto afterLogin = passwordFixture.sim->requestsTo("GET", "/api/profiles").value(0);
    QVERIFY(!afterLogin.hasHeader("Authorization"));
    QVERIFY(afterLogin.header("Cookie").contains("voderi_session="));
}

// A 401 makes the server forget that it is signed in. The first call signs in, the second gets the
// injected 401, and the third has to sign in again, which gives two requests to api/auth/me.
void DashboardServerTest::unauthorizedResetsTheSignIn()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(server->profiles());
    fixture.sim->injectFault(SimFault::unauthorized(), 1, QStringLiteral("api/profiles"));
    const auto error = errorOf<VoderiError>(server->profiles());
    QVERIFY(error && error->isServer(401));
    QCOMPARE(error->message(),
        QStringLiteral("Sign-in failed or your session expired. Check your credentials in Connection settings."));
    runTask(server->profiles());
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 2);
}

// A 403 refuses one request but does not end the session. The call after it therefore reuses the
// sign-in, and the count for api/auth/me stays at 1.
void DashboardServerTest::forbiddenKeepsTheSignIn()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(server->profiles());
    fixture.sim->injectFault(SimFault::withStatus(403, R"({"detail":"forbidden"})"), 1, QStringLiteral("api/profiles"));
    const auto error = errorOf<VoderiError>(server->profiles());
    QVERIFY(error && error->isServer(403));
    runTask(server->profiles());
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 1);
}

// A login page in place of JSON is reported as webLogin and treated like an expired session: the
// next call signs in again, so api/auth/me is asked twice.
void DashboardServerTest::htmlPageIsWebLoginAndResets()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(server->profiles());
    fixture.sim->injectFault(SimFault::htmlLogin(), 1, QStringLiteral("api/profiles"));
    const auto error = errorOf<VoderiError>(server->profiles());
    QVERIFY(error && error->is(Kind::webLogin));
    runTask(server->profiles());
    QCOMPARE(fixture.sim->requestCount("GET", "/api/auth/me"), 2);
}

// The message is the text in detail, then the text in error, then a fixed fallback. A detail that
// is present but empty still wins: with detail "" and error "e" the message is "". A detail that
// is a list, an array at the top level, plain text and an empty body lead to the fallback.
void DashboardServerTest::replyMapping_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("detail") << 404 << QByteArray(R"({"detail":"gone"})") << "gone";
    QTest::newRow("error") << 409 << QByteArray(R"({"error":"busy"})") << "busy";
    QTest::newRow("detail before error") << 400 << QByteArray(R"({"error":"e","detail":"d"})") << "d";
    QTest::newRow("empty detail kept") << 400 << QByteArray(R"({"detail":"","error":"e"})") << "";
    QTest::newRow("detail a list") << 422 << QByteArray(R"({"detail":[{"msg":"bad"}]})") << "Request failed";
    QTest::newRow("plain text") << 500 << QByteArray("oops") << "Request failed";
    QTest::newRow("array") << 502 << QByteArray(R"(["detail"])") << "Request failed";
    QTest::newRow("empty") << 503 << QByteArray() << "Request failed";
}

void DashboardServerTest::replyMapping()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    SimFixture fixture;
    const auto server = fixture.server();
    // The fault is tied to api/thing, so the sign-in requests sent before it do not use it up.
    fixture.sim->injectFault(SimFault::withStatus(status, body), 1, QStringLiteral("api/thing"));
    const auto error = errorOf<VoderiError>(get(server, QStringLiteral("api/thing")));
    QVERIFY(error);
    QCOMPARE(error->kind(), Kind::server);
    QCOMPARE(error->code(), status);
    QCOMPARE(error->serverMessage(), message);
}

// A 204 has no body to parse. It must come back as a null value and not as a JSON error.
void DashboardServerTest::emptyReplyIsNull()
{
    SimFixture fixture;
    fixture.sim->injectFault(SimFault::withStatus(204), 1, QStringLiteral("api/thing"));
    QVERIFY(runTask(get(fixture.server(), QStringLiteral("api/thing"))).isNull());
}

// The status says success, so the unreadable body surfaces as JsonError and not as a server error.
// An HTML login page is told apart from this case, see htmlPageIsWebLoginAndResets().
void DashboardServerTest::nonJsonReplyIsAJsonError()
{
    SimFixture fixture;
    fixture.sim->injectFault(SimFault::withStatus(200, "not json"), 1, QStringLiteral("api/thing"));
    QVERIFY(errorOf<JsonError>(get(fixture.server(), QStringLiteral("api/thing"))));
}

// The drop is queued twice to cover the first attempt and the resend. With a count of 1 the resend
// could be answered normally and no error would reach the caller.
void DashboardServerTest::droppedConnectionIsATransportFailure()
{
    SimFixture fixture;
    // The network layer resends once when a kept-alive connection closes unanswered.
    fixture.sim->injectFault(SimFault::drop(), 2, QStringLiteral("api/profiles"));
    const auto error = errorOf<NetworkError>(fixture.server()->profiles());
    QVERIFY(error);
    QCOMPARE(error->code(), NetworkError::Code::networkConnectionLost);
}

void DashboardServerTest::requestPastItsTimeOutTimesOut()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // Signing in beforehand leaves the delayed request as the only one still to be made. Its reply
    // takes 3000 ms against a limit of 200 ms, so the limit is reached first.
    runTask(server->profiles());
    fixture.sim->injectFault(SimFault::delay(3000), 1, QStringLiteral("api/slow"));
    const auto error = errorOf<NetworkError>(get(server, QStringLiteral("api/slow"), 200ms));
    QVERIFY(error);
    QCOMPARE(error->code(), NetworkError::Code::timedOut);
    QCOMPARE(error->message(), QStringLiteral("The request timed out."));
}

// In a location, %1 stands for the port of the simulator under test and %2 for that of a second
// one. An origin is scheme, host and port together, so localhost counts as another host even
// though it reaches the same machine as 127.0.0.1.
void DashboardServerTest::redirects_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("followed");
    QTest::newRow("same origin, other path") << "/api/profiles" << true;
    QTest::newRow("same origin, absolute") << "http://127.0.0.1:%1/api/profiles" << true;
    QTest::newRow("other host") << "http://localhost:%1/api/profiles" << false;
    QTest::newRow("other port") << "http://127.0.0.1:%2/api/profiles" << false;
    QTest::newRow("other scheme") << "https://127.0.0.1:%1/api/profiles" << false;
}

void DashboardServerTest::redirects()
{
    QFETCH(QString, location);
    QFETCH(bool, followed);
    SimFixture fixture;
    // A second simulator gives the other-port row a real listener, which can then show that
    // nothing arrived.
    SimFixture elsewhere;
    const auto server = fixture.server();
    runTask(server->profiles());
    const QString target = QString(location)
                               .replace(QLatin1String("%1"), QString::number(fixture.sim->port()))
                               .replace(QLatin1String("%2"), QString::number(elsewhere.sim->port()));
    fixture.sim->injectFault(SimFault::redirect(target.toUtf8()), 1, QStringLiteral("api/profiles"));
    if (followed) {
        QCOMPARE(runTask(server->profiles()).size(), 2);
        // Three requests: the sign-in call, the one answered by the redirect, and the one that
        // followed it.
        QCOMPARE(fixture.sim->requestCount("GET", "/api/profiles"), 3);
    } else {
        // A redirect that leaves the origin is not followed and counts as a web login.
        const auto error = errorOf<VoderiError>(server->profiles());
        QVERIFY(error && error->is(Kind::webLogin));
        QCOMPARE(elsewhere.sim->requests().size(), 0);
    }
}

// Each row fills in the fields of the other sign-in method. The token row has a user and a
// password but no token, so the check must look at the fields its own method needs.
void DashboardServerTest::missingCredentialsSendNothing_data()
{
    QTest::addColumn<ServerCredentials>("credentials");
    QTest::newRow("empty token") << ServerCredentials{ServerCredentials::Method::token, "ann", "pw", ""};
    QTest::newRow("empty user") << ServerCredentials{ServerCredentials::Method::password, "", "pw", "tok"};
    QTest::newRow("empty password") << ServerCredentials{ServerCredentials::Method::password, "ann", "", "tok"};
}

void DashboardServerTest::missingCredentialsSendNothing()
{
    QFETCH(ServerCredentials, credentials);
    SimFixture fixture;
    const auto error = errorOf<VoderiError>(fixture.server(credentials)->profiles());
    QVERIFY(error && error->is(Kind::missingKey));
    // No request at all may go out, not even one that belongs to signing in.
    QCOMPARE(fixture.sim->requests().size(), 0);
}

// An entry without password support is passed over, so "basic" is found behind "sso". The flag
// must be a real boolean, not the text "true". A password provider without a name fails the
// sign-in even when a usable one follows it, and providers must be a list inside an object.
void DashboardServerTest::providerChoice_data()
{
    QTest::addColumn<QByteArray>("providers");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("second provider") << QByteArray(R"({"providers":[{"name":"sso"},)"
                                                   R"({"name":"basic","supports_password":true}]})")
                                     << true;
    QTest::newRow("flag as text") << QByteArray(R"({"providers":[{"name":"basic","supports_password":"true"}]})")
                                  << false;
    QTest::newRow("first has no name") << QByteArray(R"({"providers":[{"supports_password":true},)"
                                                     R"({"name":"basic","supports_password":true}]})")
                                       << false;
    QTest::newRow("no providers") << QByteArray(R"({"providers":{}})") << false;
    QTest::newRow("not an object") << QByteArray(R"([])") << false;
}

void DashboardServerTest::providerChoice()
{
    QFETCH(QByteArray, providers);
    QFETCH(bool, signsIn);
    SimFixture fixture;
    fixture.sim->setProviders(JSONValue::parse(providers));
    const auto server = fixture.server(SimFixture::passwordCredentials());
    // This row passes when signIn() finishes without an error.
    if (signsIn) {
        runTask(server->signIn());
        return;
    }
    const auto error = errorOf<VoderiError>(server->signIn());
    QVERIFY(error && error->is(Kind::unsupportedServer));
    // The refusal comes before the login request, so the password is never sent.
    QCOMPARE(fixture.sim->requestCount("POST", "/auth/password-login"), 0);
}

// A failed sign-in is not remembered. Both calls post the login, and neither gets as far as
// requesting the profiles. The error text must not repeat the password.
void DashboardServerTest::failedSignInIsRetried()
{
    SimFixture fixture;
    const auto server
        = fixture.server(ServerCredentials{ServerCredentials::Method::password, "ann", "wrong-password-5x", {}});
    const auto error = errorOf<VoderiError>(server->profiles());
    QVERIFY(error && error->isServer(401));
    QVERIFY(!error->message().contains(QLatin1String("wrong-password-5x")));
    QVERIFY(errorOf<VoderiError>(server->profiles()));
    QCOMPARE(fixture.sim->requestCount("POST", "/auth/password-login"), 2);
    QCOMPARE(fixture.sim->requestCount("GET", "/api/profiles"), 0);
}

// Each fault serves one call. A bare array or an object without profiles counts as an empty list,
// but one profile with an empty name makes the whole reply invalid, even though the entry before
// it is fine.
void DashboardServerTest::profileListShapes()
{
    SimFixture fixture;
    const auto server = fixture.server();
    fixture.sim->injectFault(SimFault::withStatus(200, R"([{"name":"a"}])"), 1, QStringLiteral("api/profiles"));
    QVERIFY(runTask(server->profiles()).isEmpty());
    fixture.sim->injectFault(SimFault::withStatus(200, R"({"items":[]})"), 1, QStringLiteral("api/profiles"));
    QVERIFY(runTask(server->profiles()).isEmpty());
    fixture.sim->injectFault(
        SimFault::withStatus(200, R"({"profiles":[{"name":"a"},{"name":""}]})"), 1, QStringLiteral("api/profiles"));
    const auto error = errorOf<VoderiError>(server->profiles());
    QVERIFY(error && error->is(Kind::invalidResponse));
    // The faults are used up, so this is the simulator's own list. Optional fields that are absent
    // stay std::nullopt.
    const auto profiles = runTask(server->profiles());
    QCOMPARE(profiles.value(0), AgentProfile("coder", QStringLiteral("Coder"), QStringLiteral("sim-large")));
    QCOMPARE(profiles.value(1), AgentProfile("writer", std::nullopt, std::nullopt));
}

void DashboardServerTest::closeCancelsAndRefuses()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(server->profiles());
    fixture.sim->injectFault(SimFault::delay(5000), 1, QStringLiteral("api/profiles"));
    auto pending = server->profiles();
    // The count reaches 2 once the delayed request has arrived, after the 1 from signing in.
    // Closing earlier could cancel a call that was not yet on the wire.
    QVERIFY(spinUntil([&] { return fixture.sim->requestCount("GET", "/api/profiles") == 2; }));
    server->close();
    QVERIFY(errorOf<CancelledError>(std::move(pending)));
    // A call made after close() is refused without being sent, so the count below stays at 2.
    QVERIFY(errorOf<CancelledError>(server->profiles()));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/profiles"), 2);
}

// JSON has no notation for infinity. Writing the body therefore fails, and that must happen before
// anything is sent to api/thing.
void DashboardServerTest::bodyThatCannotBeWrittenSendsNothing()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const JSONValue body(JSONObject{{"n", std::numeric_limits<double>::infinity()}});
    QVERIFY(errorOf<JsonError>(
        server->json(QStringLiteral("api/thing"), QStringLiteral("POST"), body, {}, DashboardServer::defaultTimeout)));
    QCOMPARE(fixture.sim->requestCount("POST", "/api/thing"), 0);
}

// Provides a main() with a core application and its event loop but no GUI. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(DashboardServerTest)
#include "tst_dashboardserver.moc"
