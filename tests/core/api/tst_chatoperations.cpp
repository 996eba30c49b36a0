/*
 * Checks the chat client's operations on an open chat, both in what they return and in the JSON
 * the simulator receives. Model, usage and answer calls go over the chat's gateway connection.
 * Questions from the server run the other way: the simulator sends one, the test waits for it in
 * the gateway's event stream, and the client's answer must arrive on the same connection under the
 * request's own id. Attachment bytes are fetched over HTTP unless the message already carries
 * them. Several tests also prove that bad input is refused before any request is sent.
 */
#include "RunTask.h"
#include "SimFixture.h"
#include "api/DashboardGateway.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"
#include "model/AttachmentError.h"
#include "model/VoderiError.h"

#include <QTest>

using Kind = VoderiError::Kind;

namespace {

// Takes the server rather than the fixture, so that a test can hold the same DashboardServer and
// reach the gateway its client uses.
VoderiClient clientFor(const std::shared_ptr<DashboardServer> &server)
{
    return VoderiClient(AgentProfile(QStringLiteral("coder"), std::nullopt, std::nullopt), server);
}

// Marking "large" as expensive makes the simulator ask for confirmation before switching to it.
// "frontier" is not authenticated, so modelOptionsResumeOnce finds one provider out of the two.
void seedModels(SimFixture &fixture)
{
    fixture.sim->data().modelProviders = JSONValue::parse(R"([
        {"slug":"voderi","name":"Voderi","models":["small","large"]},
        {"slug":"frontier","models":["max"],"authenticated":false}])")
                                             .array();
    fixture.sim->data().expensiveModels.insert(QStringLiteral("large"));
}

// The simulator's side of the chat's cached connection.
SimGatewayConnection *chatConnection(SimFixture &fixture)
{
    // Null until a client call has opened a connection, and callers dereference the result at
    // once, so use it only after such a call. Index 0 is the right one as long as a test opens a
    // single chat.
    return fixture.sim->gateway().connections().value(0);
}

JSONValue lastRequest(SimFixture &fixture, const QString &method)
{
    // Reads index 0 of the requests recorded for this method, which suits tests that send the
    // method once.
    return chatConnection(fixture)->requests(method).value(0);
}

MessageAttachment remote(const QString &path)
{
    return MessageAttachment(path, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

// The chat client's operations on one open chat: models, usage, answers, attachment bytes.
class ChatOperationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modelOptionsResumeOnce();
    void modelChange_data();
    void modelChange();
    void invalidSelectionSendsNothing();
    void modelChangeThroughTheSimulator();
    void usageIsPassedOn();
    void secureInputIsAnsweredOnlyOnTheConnectionThatAsked();
    void approvalGoesBackWithTheServersID();
    void approvalNeedsARequestID();
    void attachmentData_data();
    void attachmentData();
    void inlineAttachmentDataNeedsNoRequest();
};

// Two operations on the same chat must share one connection and one session.resume. Requests then
// carry the runtime id "runtime-s1", not the "s1" the caller gave.
void ChatOperationsTest::modelOptionsResumeOnce()
{
    SimFixture fixture;
    seedModels(fixture);
    const auto client = clientFor(fixture.server());
    const auto catalog = runTask(client.modelOptions(QStringLiteral("s1")));
    QCOMPARE(catalog.providers.size(), 1);
    QCOMPARE(catalog.providers[0].models.size(), 2);
    runTask(client.usage(QStringLiteral("s1")));
    QCOMPARE(chatConnection(fixture)->requests(QStringLiteral("session.resume")).size(), 1);
    QCOMPARE(lastRequest(fixture, QStringLiteral("model.options"))["params"],
        JSONValue(JSONObject{{"session_id", "runtime-s1"}, {"profile", "coder"}, {"explicit_only", true}}));
    const auto error = errorOf<VoderiError>(client.modelOptions(QStringLiteral("a/b")));
    QVERIFY(error && error->is(Kind::invalidResponse));
}

// Each outcome is the text modelChange builds from the result, or "invalid" for an expected error.
// The default confirmation text is used only when the message is absent; an empty one stays empty.
// The server's value wins over the requested model, so asking for "small" can give "small-2". A
// reply without a scope is accepted, but "global" is not, as the request was for the session.
void ChatOperationsTest::modelChange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("confirmation, default text") << QByteArray(R"({"confirm_required":true})")
                                                << "confirm:Voderi requires confirmation before changing this model.";
    QTest::newRow("confirmation, empty text")
        << QByteArray(R"({"confirm_required":true,"confirm_message":""})") << "confirm:";
    QTest::newRow("applied, server's model") << QByteArray(R"({"key":"model","value":"small-2","warning":"slow"})")
                                             << "applied:voderi/small-2 warning=slow deferred=0";
    QTest::newRow("applied, deferred") << QByteArray(
        R"({"key":"model","value":"small","scope":"session","deferred":true})")
                                       << "applied:voderi/small warning=- deferred=1";
    QTest::newRow("global scope") << QByteArray(R"({"key":"model","value":"small","scope":"global"})") << "invalid";
    QTest::newRow("other key") << QByteArray(R"({"key":"temperature","value":"small"})") << "invalid";
    QTest::newRow("empty value") << QByteArray(R"({"key":"model","value":""})") << "invalid";
    QTest::newRow("not an object") << QByteArray(R"(["model"])") << "invalid";
}

void ChatOperationsTest::modelChange()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    SimFixture fixture;
    fixture.sim->gateway().setMethod(QStringLiteral("config.set"),
        [reply](const SimRequest &, auto &) { return SimReply::success(JSONValue::parse(reply)); });
    const auto client = clientFor(fixture.server());
    const ModelSelection selection{QStringLiteral("voderi"), QStringLiteral("small")};
    if (outcome == u"invalid") {
        const auto error = errorOf<VoderiError>(client.changeModel(QStringLiteral("s1"), selection, false));
        QVERIFY(error && error->is(Kind::invalidResponse));
        return;
    }
    const auto result = runTask(client.changeModel(QStringLiteral("s1"), selection, true));
    QString seen;
    if (const auto *confirm = std::get_if<ModelChangeResult::ConfirmationRequired>(&result.outcome)) {
        seen = QStringLiteral("confirm:") + confirm->message;
    } else {
        const auto &applied = std::get<ModelChangeResult::Applied>(result.outcome);
        // The three-string arg() fills %1 to %3 in one pass, which leaves %4 for the flag. A
        // missing warning shows as "-", so the deferred row reads "applied:voderi/small warning=-
        // deferred=1".
        seen = QStringLiteral("applied:%1/%2 warning=%3 deferred=%4")
                   .arg(applied.selection.provider, applied.selection.model, applied.warning.value_or("-"))
                   .arg(int(applied.deferred));
    }
    QCOMPARE(seen, outcome);
    // The provider travels inside the value string as an option after the model, not as a field of
    // its own. The caller's true arrives as confirm_expensive_model.
    QCOMPARE(lastRequest(fixture, QStringLiteral("config.set"))["params"],
        JSONValue(JSONObject{{"session_id", "runtime-s1"}, {"profile", "coder"}, {"key", "model"}, {"scope", "session"},
            {"value", "small --provider voderi --session"}, {"confirm_expensive_model", true}}));
}

// changeModel puts the provider into an option string, where a leading dash marks an option, so
// "-x" must be refused. The empty request list shows that this happens before even the sign-in.
void ChatOperationsTest::invalidSelectionSendsNothing()
{
    SimFixture fixture;
    const auto client = clientFor(fixture.server());
    const auto error = errorOf<VoderiError>(
        client.changeModel(QStringLiteral("s1"), ModelSelection{QStringLiteral("-x"), QStringLiteral("m")}, false));
    QVERIFY(error && error->is(Kind::invalidResponse));
    QVERIFY(fixture.sim->requests().isEmpty());
}

// Uses the simulator's own handling instead of a fixed reply. The first call, unconfirmed, only
// asks; repeating it with true applies the change, and modelOptions must then report "large" as
// current.
void ChatOperationsTest::modelChangeThroughTheSimulator()
{
    SimFixture fixture;
    seedModels(fixture);
    const auto client = clientFor(fixture.server());
    const ModelSelection large{QStringLiteral("voderi"), QStringLiteral("large")};
    const auto asked = runTask(client.changeModel(QStringLiteral("s1"), large, false));
    QVERIFY(std::holds_alternative<ModelChangeResult::ConfirmationRequired>(asked.outcome));
    const auto confirmed = runTask(client.changeModel(QStringLiteral("s1"), large, true));
    QCOMPARE(std::get<ModelChangeResult::Applied>(confirmed.outcome).selection, large);
    QCOMPARE(runTask(client.modelOptions(QStringLiteral("s1"))).current, large);
}

// The reply comes back as the server sent it, including the key "odd", so usage must neither
// filter nor reshape it.
void ChatOperationsTest::usageIsPassedOn()
{
    SimFixture fixture;
    fixture.sim->gateway().setMethod(QStringLiteral("session.stats"), [](const SimRequest &, auto &) {
        return SimReply::success(JSONValue::parse(R"({"context":{"used":10,"limit":100},"odd":[1]})"));
    });
    const auto usage = runTask(clientFor(fixture.server()).usage(QStringLiteral("s1")));
    QCOMPARE(usage, JSONValue::parse(R"({"context":{"used":10,"limit":100},"odd":[1]})"));
}

void ChatOperationsTest::secureInputIsAnsweredOnlyOnTheConnectionThatAsked()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto client = clientFor(server);
    const auto chat = runTask(client.createSession());
    const auto gateway = server->cachedGateway(QStringLiteral("coder"), chat.id);
    // Taken before the simulator sends its question, so that the event is there to be counted. The
    // wait below ensures the client has received the question before it is answered.
    const AsyncQueue<JSONValue> events = gateway->eventStream();
    const JSONValue params(
        JSONObject{{"session_id", "runtime-" + chat.id}, {"env_var", "API_KEY"}, {"prompt", "Key?"}});
    chatConnection(fixture)->sendSecret(JSONValue("secret-1"), params);
    QVERIFY(spinUntil([&] { return events.bufferedCount() == 1; }));
    const auto request = SecureInputRequest::fromRequest(QStringLiteral("secret-1"), params);

    // The question belongs to the new chat's connection, so answering through "s1" fails, and the
    // count below shows that the attempt opened no second connection. The failure doesn't use up
    // the question: the right chat can still answer it.
    const auto elsewhere = errorOf<VoderiError>(client.answerSecureInput(request, QStringLiteral("s1"), "v"));
    QVERIFY(elsewhere && elsewhere->is(Kind::secureInputUnavailable));
    QCOMPARE(fixture.sim->gateway().connections().size(), 1);

    runTask(client.answerSecureInput(request, chat.id, QStringLiteral("sk-12345")));
    QVERIFY(spinUntil([&] { return !chatConnection(fixture)->answerTo(JSONValue("secret-1")).isNull(); }));
    QCOMPARE(chatConnection(fixture)->answerTo(JSONValue("secret-1"))["result"]["value"].string(),
        QStringLiteral("sk-12345"));
    // Answered once: a second answer is refused.
    const auto again = errorOf<VoderiError>(client.answerSecureInput(request, chat.id, QStringLiteral("x")));
    QVERIFY(again && again->is(Kind::secureInputUnavailable));
}

// Two ids are in play: the client approves by the payload's request_id "R", while the simulator
// expects the answer under the id 7 it sent the request with. The client has to map one to the
// other.
void ChatOperationsTest::approvalGoesBackWithTheServersID()
{
    SimFixture fixture;
    const auto server = fixture.server();
    const auto client = clientFor(server);
    const auto gateway = runTask(server->gateway(QStringLiteral("coder"), QStringLiteral("s1")));
    const AsyncQueue<JSONValue> events = gateway->eventStream();
    // This round trip shows that the simulator's side of the connection is up before
    // chatConnection is dereferenced.
    runTask(gateway->request(QStringLiteral("client.capabilities"), {}));
    chatConnection(fixture)->sendApproval(
        JSONValue(7), JSONValue::parse(R"({"payload":{"request_id":"R","command":"ls"}})"));
    QVERIFY(spinUntil([&] { return events.bufferedCount() == 1; }));
    runTask(client.approve(QStringLiteral("s1"), QStringLiteral("once"), QStringLiteral("R")));
    QVERIFY(spinUntil([&] { return !chatConnection(fixture)->answerTo(JSONValue(7)).isNull(); }));
    QCOMPARE(chatConnection(fixture)->answerTo(JSONValue(7))["result"], JSONValue(JSONObject{{"choice", "once"}}));
}

void ChatOperationsTest::approvalNeedsARequestID()
{
    SimFixture fixture;
    const auto error = errorOf<VoderiError>(
        clientFor(fixture.server()).approve(QStringLiteral("s1"), QStringLiteral("once"), std::nullopt));
    QVERIFY(error && error->is(Kind::invalidResponse));
    QVERIFY(fixture.sim->requests().isEmpty());
}

// A size of -1 means that no file is stored. The limit is inclusive: 10 * 1024 * 1024 = 10485760
// bytes pass and one more fails. An empty file counts as unavailable, and "://" is refused even in
// the middle of a path. A file the server lacks gives the server's error instead, and a bad
// session id gives invalidResponse.
void ChatOperationsTest::attachmentData_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("small") << "/files/a.txt" << qsizetype(12) << "s1"
                           << "ok";
    QTest::newRow("exactly 10 MiB") << "/files/big.bin" << qsizetype(10'485'760) << "s1"
                                    << "ok";
    QTest::newRow("one byte over") << "/files/big.bin" << qsizetype(10'485'761) << "s1"
                                   << "unavailable";
    QTest::newRow("empty file") << "/files/empty" << qsizetype(0) << "s1"
                                << "unavailable";
    QTest::newRow("not on the server") << "/files/none" << qsizetype(-1) << "s1"
                                       << "missing";
    QTest::newRow("remote path") << "https://evil.example/x" << qsizetype(-1) << "s1"
                                 << "unavailable";
    QTest::newRow("scheme anywhere") << "/a/file://b" << qsizetype(-1) << "s1"
                                     << "unavailable";
    QTest::newRow("no path") << "" << qsizetype(-1) << "s1"
                             << "unavailable";
    QTest::newRow("bad session id") << "/files/a.txt" << qsizetype(12) << "a b"
                                    << "invalid";
}

void ChatOperationsTest::attachmentData()
{
    QFETCH(QString, path);
    QFETCH(qsizetype, size);
    QFETCH(QString, session);
    QFETCH(QString, outcome);
    SimFixture fixture;
    const QByteArray bytes(qMax<qsizetype>(size, 0), 'x');
    if (size >= 0)
        fixture.sim->data().files.insert(path, {QStringLiteral("application/octet-stream"), bytes});
    const auto client = clientFor(fixture.server());
    if (outcome == u"ok") {
        QCOMPARE(runTask(client.attachmentData(remote(path), session)), bytes);
        const auto request = fixture.sim->requestsTo("GET", "/api/fs/read-data-url").value(0);
        QStringList names;
        for (const auto &item : request.query.queryItems())
            names.append(item.first);
        // Comparing lists makes the order of the query parameters part of the check.
        QCOMPARE(names, (QStringList{"profile", "path", "session_id"}));
        return;
    }
    if (outcome == u"unavailable") {
        const auto error = errorOf<AttachmentError>(client.attachmentData(remote(path), session));
        QVERIFY(error && error->kind() == AttachmentError::Kind::unavailablePreview);
        // Without a stored file, these rows must be refused on the path alone, with no request.
        // The empty and oversized files are stored, and nothing is claimed about their requests.
        if (size < 0)
            QCOMPARE(fixture.sim->requestCount("GET", "/api/fs/read-data-url"), 0);
        return;
    }
    const auto error = errorOf<VoderiError>(client.attachmentData(remote(path), session));
    QVERIFY(error);
    QCOMPARE(error->kind(), outcome == u"missing" ? Kind::server : Kind::invalidResponse);
}

// Bytes held by the attachment are returned as they are. The session id "not valid" contains a
// space and would fail for a remote file, so success here shows that it isn't checked on this
// route.
void ChatOperationsTest::inlineAttachmentDataNeedsNoRequest()
{
    SimFixture fixture;
    const MessageAttachment inline_(
        QStringLiteral("photo.png"), QStringLiteral("image/png"), std::nullopt, QByteArray("\x89PNG", 4));
    QCOMPARE(runTask(clientFor(fixture.server()).attachmentData(inline_, QStringLiteral("not valid"))),
        QByteArray("\x89PNG", 4));
    QVERIFY(fixture.sim->requests().isEmpty());
}

// Runs the tests under a QCoreApplication, with no display needed. The .moc include must follow
// the class, as its Q_OBJECT is in a .cpp.
QTEST_GUILESS_MAIN(ChatOperationsTest)
#include "tst_chatoperations.moc"
