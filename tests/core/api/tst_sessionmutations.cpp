/*
 * Runs session edits (rename, archive, delete) against a simulated server and checks the requests
 * that reach it. With a server that supports it, an edit first reads the session's mutation
 * snapshot, then sends a PATCH or DELETE carrying a request id and the revision and generation it
 * read. Helpers build the intents and run them as coroutines, and the tests count and parse what
 * the simulator recorded. Each test makes its own fixture, so request counts and injected faults
 * don't carry over from one to the next.
 */
#include "RunTask.h"
#include "SimFixture.h"
#include "api/SessionMutations.h"
#include "errors/CancelledError.h"
#include "errors/NetworkError.h"
#include "model/VoderiError.h"

#include <QTest>

using Kind = VoderiError::Kind;
using Intent = SessionMutations::Intent;

namespace {

// The intent is filled by position: profile, session, title, archived flag. An empty optional
// means the edit leaves that property alone.
Intent renameTo(const QString &session, const QString &title)
{
    return Intent{QStringLiteral("coder"), session, title, std::nullopt};
}

Intent archive(const QString &session, bool archived)
{
    return Intent{QStringLiteral("coder"), session, std::nullopt, archived};
}

// With neither title nor archived flag set, the intent stands for a deletion, which the tests see
// go out as DELETE.
Intent deletion(const QString &session)
{
    return Intent{QStringLiteral("coder"), session, std::nullopt, std::nullopt};
}

// Both parameters are taken by value so that the coroutine frame keeps them alive while it is
// suspended. References could dangle, since callers pass temporaries.
QCoro::Task<void> run(std::shared_ptr<DashboardServer> server, Intent intent)
{
    co_await server->mutations().run(std::move(intent), server);
}

QCoro::Task<void> runBoth(std::shared_ptr<DashboardServer> server, Intent first, Intent second)
{
    // QCoro tasks start running when called, so both edits are under way before the first
    // co_await. Awaiting the first before creating the second would run them one after the other
    // and nothing could be shared.
    auto a = run(server, std::move(first));
    auto b = run(server, std::move(second));
    // If the first edit throws, the exception leaves here and the second is not awaited.
    co_await a;
    co_await b;
}

// Index counts the PATCH requests for s1 in the order recorded, starting at 0. value() gives a
// default request when the index is out of range, so check the request count as well.
JSONValue patchBody(const SimFixture &fixture, int index)
{
    return JSONValue::parse(fixture.sim->requestsTo("PATCH", "/api/sessions/s1").value(index).body);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it
// supplies the rows for the slot of the same name without the suffix.
class SessionMutationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identicalEditsShareOneWrite();
    void differentTitlesReadTwoSnapshots();
    void uncertainOutcomeRepeatsTheSameRequest();
    void definitiveRejections_data();
    void definitiveRejections();
    void writeThatFindsNothing_data();
    void writeThatFindsNothing();
    void missingSessionSendsNoWrite();
    void snapshotRefusals_data();
    void snapshotRefusals();
    void archiveBodies();
    void deletionCarriesTheFenceInTheQuery();
    void successForgetsEveryPreparationOfTheSession();
    void legacyServer();
    void cancelAllEndsEveryWaitingEdit();
    void deletionThroughTheSim();
};

// The second edit equals the first and starts while that one is still pending, so it waits for the
// same snapshot and write: two calls, one GET, one PATCH.
void SessionMutationsTest::identicalEditsShareOneWrite()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(runBoth(server, renameTo("s1", "Renamed"), renameTo("s1", "Renamed")));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 1);
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/s1"), 1);
    QCOMPARE(fixture.sim->data().session("s1")->title, QStringLiteral("Renamed"));
    const auto snapshot = fixture.sim->requestsTo("GET", "/api/sessions/s1/mutation-snapshot").value(0);
    QCOMPARE(snapshot.query.queryItemValue("profile"), QStringLiteral("coder"));
    const JSONValue body = patchBody(fixture, 0);
    QCOMPARE(body["title"].string(), QStringLiteral("Renamed"));
    QCOMPARE(body["profile"].string(), QStringLiteral("coder"));
    // The fence repeats what the snapshot reported; the simulator's s1 starts at revision 1 and
    // generation 1.
    QCOMPARE(body["expected_revision"].number(), 1.0);
    QCOMPARE(body["expected_generation"].number(), 1.0);
    // 36 characters is the length of a UUID without braces: 32 hex digits and 4 hyphens.
    QCOMPARE(body["request_id"].string()->size(), 36);
}

void SessionMutationsTest::differentTitlesReadTwoSnapshots()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // Whether the loser is refused depends on timing, so both a clean finish and a 409 are
    // accepted. The counts below must hold either way.
    try {
        runTask(runBoth(server, renameTo("s1", "A"), renameTo("s1", "B")));
    } catch (const VoderiError &error) {
        // The server's fence lets one of the two win.
        QVERIFY(error.isServer(409));
    }
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 2);
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/s1"), 2);
    // Different edits need different request ids, or one could be taken for a repeat of the other.
    QVERIFY(patchBody(fixture, 0)["request_id"] != patchBody(fixture, 1)["request_id"]);
}

void SessionMutationsTest::uncertainOutcomeRepeatsTheSameRequest()
{
    SimFixture fixture;
    const auto server = fixture.server();
    // Dropped twice: the network layer resends once on a fresh connection by itself.
    fixture.sim->injectFault(SimFault::drop(), 2, QStringLiteral("api/sessions/s1"), "PATCH");
    // After a network error the client can't tell whether the write was applied, so the prepared
    // request has to survive for the next attempt.
    QVERIFY(errorOf<NetworkError>(run(server, renameTo("s1", "Renamed"))));
    runTask(run(server, renameTo("s1", "Renamed")));
    // The failed edit sent one GET and two dropped PATCHes. The retry reuses the preparation and
    // adds only a third PATCH, hence 1 and 3.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 1);
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/s1"), 3);
    const JSONValue first = patchBody(fixture, 0);
    // Index 2 is the PATCH of the second run. Its id and fence must equal those of the very first
    // attempt.
    const JSONValue last = patchBody(fixture, 2);
    for (const char *member : {"request_id", "expected_revision", "expected_generation"})
        QCOMPARE(last[member], first[member]);
    QCOMPARE(fixture.sim->data().session("s1")->title, QStringLiteral("Renamed"));

    // Another title is another edit: a new snapshot.
    runTask(run(server, renameTo("s1", "Other")));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 2);
}

// The last column tells whether the same edit, tried again, reuses its snapshot. A definitive
// rejection drops the preparation, while an outcome that isn't recognised as one keeps it.
void SessionMutationsTest::definitiveRejections_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keepsPreparation");
    QTest::newRow("revision") << 409 << "revision_conflict"
                              << "This conversation changed on the server. Refresh it, then try again." << false;
    QTest::newRow("generation") << 409 << "stale_generation"
                                << "This conversation changed on the server. Refresh it, then try again." << false;
    QTest::newRow("busy") << 409 << "session_busy"
                          << "This conversation is still running. Stop its response before editing or deleting it."
                          << false;
    QTest::newRow("profile") << 403 << "profile_mismatch"
                             << "This conversation belongs to a different agent profile. Refresh the conversation list."
                             << false;
    // Message and preparation are decided separately: this text gets the generic message, yet the
    // code inside it still drops the preparation.
    QTest::newRow("longer text naming a code") << 400 << "error: invalid_params in title"
                                               << "Voderi (400): error: invalid_params in title" << false;
    QTest::newRow("other failure") << 500 << "boom"
                                   << "Voderi (500): boom" << true;
    // Codes are matched with their case. Even with status 409, this spelling gets the generic
    // message and keeps the preparation.
    QTest::newRow("code in other case") << 409 << "Revision_Conflict"
                                        << "Voderi (409): Revision_Conflict" << true;
}

void SessionMutationsTest::definitiveRejections()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, keepsPreparation);
    SimFixture fixture;
    const auto server = fixture.server();
    fixture.sim->failNextSessionWrite(status, code);
    const auto error = errorOf<VoderiError>(run(server, renameTo("s1", "Renamed")));
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    // The injected failure applies to one write, so this identical edit succeeds. Its snapshot
    // count shows what the rejection left behind: 1 if the preparation was reused, 2 if it was
    // rebuilt.
    runTask(run(server, renameTo("s1", "Renamed")));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), keepsPreparation ? 1 : 2);
}

void SessionMutationsTest::writeThatFindsNothing_data()
{
    QTest::addColumn<bool>("sessionStillThere");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("gone") << false << Kind::sessionMissing;
    QTest::newRow("runtime refused") << true << Kind::sessionEditUnavailable;
}

// A 404 on the write is ambiguous, so a second snapshot settles it: session gone gives
// sessionMissing, session still there gives sessionEditUnavailable. That is why two GETs are
// expected in both rows.
void SessionMutationsTest::writeThatFindsNothing()
{
    QFETCH(bool, sessionStillThere);
    QFETCH(Kind, kind);
    SimFixture fixture;
    const auto server = fixture.server();
    fixture.sim->failNextSessionWrite(404, QStringLiteral("not_found"));
    if (!sessionStillThere) {
        // The session disappears between the snapshot and the write.
        connect(fixture.sim.get(), &SimServer::requestReceived, this, [&] {
            // Waiting for the DELETE lets the first snapshot still find s1, while the one read
            // after the 404 no longer does.
            if (fixture.sim->requests().last().method == "DELETE")
                fixture.sim->data().sessions.removeIf([](const SimSession &s) { return s.id == u"s1"; });
        });
    }
    const auto error = errorOf<VoderiError>(run(server, deletion("s1")));
    QVERIFY(error && error->is(kind));
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 2);
}

void SessionMutationsTest::missingSessionSendsNoWrite()
{
    SimFixture fixture;
    const auto error = errorOf<VoderiError>(run(fixture.server(), renameTo("nope", "x")));
    QVERIFY(error && error->is(Kind::sessionMissing));
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/nope"), 0);
}

void SessionMutationsTest::snapshotRefusals_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<bool>("accepted");
    // The values are pasted in as raw JSON, so a row can supply a wrong type: with("\"1\"") yields
    // "runtime_revision":"1". Generation is 0 unless given.
    const auto with = [](const char *revision, const char *generation = "0") {
        return QByteArray(R"({"session_id":"s1","exists":true,"runtime_revision":)") + revision
            + R"(,"runtime_generation":)" + generation + "}";
    };
    QTest::newRow("zero") << with("0") << true;
    // 9007199254740991 is 2^53 - 1. From 2^53 on, a double no longer tells neighbouring integers
    // apart, so the next row is refused.
    QTest::newRow("largest") << with("9007199254740991", "9007199254740991") << true;
    QTest::newRow("too large") << with("9007199254740992") << false;
    QTest::newRow("negative") << with("-1") << false;
    QTest::newRow("fraction") << with("1.5") << false;
    QTest::newRow("text") << with("\"1\"") << false;
    QTest::newRow("null") << with("null") << false;
    QTest::newRow("missing revision") << QByteArray(R"({"session_id":"s1","exists":true,"runtime_generation":1})")
                                      << false;
    // The fence is well formed here, but it belongs to s2 and must not be used for an edit of s1.
    QTest::newRow("other session") << QByteArray(R"({"session_id":"s2","exists":true,"runtime_revision":1,)"
                                                 R"("runtime_generation":1})")
                                   << false;
    // Reading the text as false would report a missing session; the row expects an invalid
    // response instead.
    QTest::newRow("exists as text") << QByteArray(R"({"session_id":"s1","exists":"true"})") << false;
    QTest::newRow("not an object") << QByteArray(R"([])") << false;
}

void SessionMutationsTest::snapshotRefusals()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(bool, accepted);
    SimFixture fixture;
    // The longer path limits the fault to the snapshot, so the PATCH still reaches the simulator's
    // normal handling.
    fixture.sim->injectFault(SimFault::withStatus(200, snapshot), 1, QStringLiteral("api/sessions/s1/mutation"));
    // The simulator's own session is at revision 1, so an accepted fence is then refused by it.
    try {
        runTask(run(fixture.server(), renameTo("s1", "x")));
    } catch (const VoderiError &error) {
        // In the "zero" row, revision 0 meets the simulator's 1: the write is refused, but not as
        // an invalid response.
        QCOMPARE(error.is(Kind::invalidResponse), !accepted);
    }
    // A refused snapshot must stop the edit before any write.
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/s1"), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(patchBody(fixture, 0)["expected_revision"], JSONValue::parse(snapshot)["runtime_revision"]);
}

// Archiving also sends pinned as false, while restoring sends neither pinned nor title.
void SessionMutationsTest::archiveBodies()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(run(server, archive("s1", true)));
    runTask(run(server, archive("s1", false)));
    const JSONValue archived = patchBody(fixture, 0);
    QVERIFY(archived["archived"].boolValue());
    // The isBool() check shows that the member was really sent, as opposed to being absent.
    QVERIFY(archived["pinned"].isBool() && !archived["pinned"].boolValue());
    const JSONValue restored = patchBody(fixture, 1);
    QVERIFY(restored["archived"].isBool() && !restored["archived"].boolValue());
    QVERIFY(!restored.object().contains(u"pinned"));
    QVERIFY(!restored.object().contains(u"title"));
}

void SessionMutationsTest::deletionCarriesTheFenceInTheQuery()
{
    SimFixture fixture;
    runTask(run(fixture.server(), deletion("s2")));
    const auto request = fixture.sim->requestsTo("DELETE", "/api/sessions/s2").value(0);
    QVERIFY(request.body.isEmpty());
    QStringList names;
    for (const auto &item : request.query.queryItems())
        names.append(item.first);
    // Comparing whole lists fixes the order of the parameters too and rules out extra ones.
    QCOMPARE(names, (QStringList{"profile", "request_id", "expected_revision", "expected_generation"}));
    QCOMPARE(request.query.queryItemValue("expected_revision"), QStringLiteral("1"));
    QVERIFY(!fixture.sim->data().session("s2"));
}

// A successful write makes older fences for that session stale, so preparations of other edits to
// it must go as well.
void SessionMutationsTest::successForgetsEveryPreparationOfTheSession()
{
    SimFixture fixture;
    const auto server = fixture.server();
    fixture.sim->injectFault(SimFault::drop(), 2, QStringLiteral("api/sessions/s1"), "PATCH");
    QVERIFY(errorOf<NetworkError>(run(server, renameTo("s1", "Kept"))));
    runTask(run(server, archive("s1", true)));
    runTask(run(server, renameTo("s1", "Kept")));
    // One GET each for the dropped rename, the archive and the repeated rename. Had the first
    // preparation survived the archive, there would be only two.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 3);
}

void SessionMutationsTest::legacyServer()
{
    SimFixture fixture;
    fixture.sim->setLegacySessionEdits(true);
    const auto server = fixture.server();
    runTask(run(server, renameTo("s1", "Legacy")));
    const JSONValue body = patchBody(fixture, 0);
    // The whole object is compared, so a request id or fence sent to a legacy server would fail
    // here.
    QCOMPARE(body, JSONValue(JSONObject{{"title", "Legacy"}, {"profile", "coder"}}));

    // Without snapshot support only the rename goes through. Archive and deletion end in a 404
    // before any write, so the single PATCH counted below is the rename's.
    for (const auto &intent : {archive("s1", true), deletion("s1")}) {
        const auto error = errorOf<VoderiError>(run(server, intent));
        QVERIFY(error && error->isServer(404));
    }
    QCOMPARE(fixture.sim->requestCount("PATCH", "/api/sessions/s1"), 1);
    QCOMPARE(fixture.sim->requestCount("DELETE", "/api/sessions/s1"), 0);
}

void SessionMutationsTest::cancelAllEndsEveryWaitingEdit()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(server->signIn());
    // Two delays hold back both snapshot reads, which keeps the two edits waiting when cancelAll()
    // is called.
    fixture.sim->injectFault(SimFault::delay(5000), 2, QStringLiteral("api/sessions/"));
    auto first = run(server, renameTo("s1", "A"));
    auto second = run(server, deletion("s2"));
    // Three requests are one from signing in plus the two delayed snapshots. Cancelling earlier
    // could miss an edit that has not reached the server yet.
    QVERIFY(spinUntil([&] { return fixture.sim->requests().size() == 3; }));
    server->mutations().cancelAll();
    QVERIFY(errorOf<CancelledError>(std::move(first)));
    QVERIFY(errorOf<CancelledError>(std::move(second)));
    // Both tables are empty: the same edit starts again from a snapshot.
    runTask(run(server, renameTo("s1", "A")));
    // One GET from the cancelled rename and one from the new run; the snapshot of s2 has another
    // path and isn't counted.
    QCOMPARE(fixture.sim->requestCount("GET", "/api/sessions/s1/mutation-snapshot"), 2);
}

// No fault is injected: the first deletion really removes s1 from the simulator, so the second
// must report it missing.
void SessionMutationsTest::deletionThroughTheSim()
{
    SimFixture fixture;
    const auto server = fixture.server();
    runTask(run(server, deletion("s1")));
    const auto error = errorOf<VoderiError>(run(server, deletion("s1")));
    QVERIFY(error && error->is(Kind::sessionMissing));
}

// The tests need an event loop for the network but no display, so a QCoreApplication is enough.
// The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SessionMutationsTest)
#include "tst_sessionmutations.moc"
