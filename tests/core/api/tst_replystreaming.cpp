/*
 * Streams a chat's reply from a simulated dashboard server and checks both sides of the call: the
 * events handed to the caller and the requests the simulator recorded. A test first scripts the
 * simulator, by the scenario played for a prompt or by replacing a gateway method, then runs the
 * call to its end. It compares the outcome as text, the events by name or JSON, and the messages
 * on the chat's connection. The data tables pair a script with its expected ending. The tests that
 * connect, apart from the draft one, finish by checking that the chat's gateway is closed on both
 * sides.
 */
#include "Outcome.h"
#include "RunTask.h"
#include "ScriptedMethod.h"
#include "SecretLog.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "api/DashboardGateway.h"
#include "api/VoderiClient.h"
#include "gateway/SimGatewayConnection.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// The two ids are not interchangeable. The client resumes "s1" and gets "runtime-s1" for it;
// uploads and prompts then name the runtime session, while the events handed to the caller carry
// "s1" as their run_id.
const QString chat = QStringLiteral("s1");
const QString runtime = QStringLiteral("runtime-s1");
// Passed to the server together with a TestClock, so this time elapses when a test advances the
// clock by it, without real waiting.
constexpr auto gatewayTimeout = 200ms;

// The shortest reply that ends well: one completion and no deltas, so the caller sees just
// run.started and assistant.completed.
const QByteArray completes = R"({"steps":[{"event":{"type":"message.complete","payload":{"text":"Done"}}}]})";

// The server is shared: a test that later asks for the cached gateway keeps its own pointer and
// hands over a copy. The profile "coder" is the value that requests carry as "profile".
VoderiClient clientFor(std::shared_ptr<DashboardServer> server)
{
    return VoderiClient(AgentProfile(QStringLiteral("coder"), std::nullopt, std::nullopt), std::move(server));
}

// The agent answers every prompt with this scenario.
void playForEveryPrompt(SimFixture &fixture, const QByteArray &scenario)
{
    // Assigns the list instead of appending to it, so a second call replaces the first scenario.
    // It has to run before the prompt is submitted.
    fixture.sim->data().scenarios = JSONArray{JSONValue::parse(scenario)};
}

// A coroutine takes its arguments by value here so that its frame owns them. With references, the
// list or the event could be gone if the body ran after the caller's expression had ended.
QCoro::Task<void> append(std::shared_ptr<QList<ServerEvent>> events, ServerEvent event)
{
    events->append(std::move(event));
    co_return;
}

// The events one call delivered, in order.
struct Received
{
    // Shared with the handlers made from this object, so events land in the same list even though
    // the handler is copied around, and the list lives as long as the last handler that holds it.
    std::shared_ptr<QList<ServerEvent>> events = std::make_shared<QList<ServerEvent>>();

    VoderiClient::EventHandler handler() const
    {
        // The lambda is a plain function that calls a coroutine, not a coroutine itself. Captures
        // of a coroutine lambda live in the lambda object and not in the coroutine frame, so they
        // could vanish before the body ends.
        return [events = events](ServerEvent event) { return append(events, std::move(event)); };
    }

    QStringList names() const
    {
        QStringList names;
        for (const ServerEvent &event : std::as_const(*events))
            names.append(event.name);
        return names;
    }
};

// Fixes the chat to "s1" and passes no activity snapshot, so the prompt is sent without the idle
// check. Attachments and the token default to empty, which lets most rows name just the text.
QCoro::Task<void> streamTo(const VoderiClient &client, const Received &received, QString input = {},
    QList<ChatAttachment> attachments = {}, CancellationToken token = {})
{
    return client.stream(
        chat, std::move(input), std::move(attachments), std::nullopt, received.handler(), std::move(token));
}

// "name:mime" → an attachment whose bytes name it.
QList<ChatAttachment> attachmentsFrom(const QStringList &entries)
{
    QList<ChatAttachment> attachments;
    for (const QString &entry : entries) {
        // Splits at the first colon: "a.pdf:application/pdf" gives the name "a.pdf", the type
        // "application/pdf" and the bytes "bytes of a.pdf". Since the bytes differ by name, two
        // swapped uploads would be noticed.
        const QString name = entry.section(u':', 0, 0);
        attachments.append(
            ChatAttachment(QUuid::createUuid(), name, entry.section(u':', 1), QByteArray("bytes of ") + name.toUtf8()));
    }
    return attachments;
}

// The first connection of the simulator: the chat's, for a server that opened no other.
SimGatewayConnection *chatConnection(SimFixture &fixture)
{
    // value(0) yields a null pointer while nothing has connected, where an index operator would
    // assert. Code that polls during connecting must therefore test the pointer.
    return fixture.sim->gateway().connections().value(0);
}

// The methods of the requests a connection received, in order.
QStringList requestedMethods(const SimGatewayConnection *connection)
{
    QStringList methods;
    for (const JSONValue &message : connection->messages()) {
        // A request has a method and an id that is not null. Notifications lack the id and replies
        // lack the method, so neither gets into the list.
        if (const auto method = message[u"method"].string(); method && !message[u"id"].isNull())
            methods.append(*method);
    }
    return methods;
}

// The chat's gateway was closed by the client, and the simulator saw its connection end.
bool closedAtTheEnd(SimFixture &fixture, const std::shared_ptr<DashboardServer> &server)
{
    // The lookup goes through the server's cache, so the closed gateway must still be cached; a
    // missing one makes the result false.
    const auto gateway = server->cachedGateway(QStringLiteral("coder"), chat);
    const SimGatewayConnection *connection = chatConnection(fixture);
    // The client's side must be closed already, while the simulator learns of it through the
    // socket a little later, hence the wait on that side alone. The pointers are tested first, so
    // the lambda can use the connection freely.
    return gateway && !gateway->isOpen() && connection && spinUntil([&] { return !connection->isOpen(); });
}

// An event line as the agent's scenario sends it unchanged: one of another session, one without a
// session, or one with an odd payload.
JSONValue rawEventStep(const QByteArray &params)
{
    // The params are pasted into the line as text and are not completed with a session. That
    // allows {"session_id":5,...}, a session of another chat, or no session_id at all.
    return JSONObject{{"raw", QString::fromUtf8(R"({"jsonrpc":"2.0","method":"event","params":)" + params + "}")}};
}

// The counterpart of rawEventStep for ordinary events: these name no session, and the tests rely
// on the simulator to address them to the chat's runtime session.
JSONValue eventStep(const QByteArray &event)
{
    return JSONObject{{"event", JSONValue::parse(event)}};
}

} // namespace

// Sending a message and streaming its reply against the simulator: attachments and the prompt,
// the client's events, every way a call ends, and the gateway closed at each of them.
class ReplyStreamingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void sessionIDIsCheckedBeforeAnyConnection();
    void limitsAreCheckedBeforeAnyConnection_data();
    void limitsAreCheckedBeforeAnyConnection();
    void promptCarriesTheUploads_data();
    void promptCarriesTheUploads();
    void promptClearsTheDraftMarkBeforeItIsSent();
    void eventsArriveRenamedInOrder();
    void endings_data();
    void endings();
    void submissionRefusedOrUncertain_data();
    void submissionRefusedOrUncertain();
    void failuresWhileSending_data();
    void failuresWhileSending();
    void cancellation_data();
    void cancellation();
};

// Runs once before the first test, so the log of the whole class is covered by the check in
// cleanupTestCase.
void ReplyStreamingTest::initTestCase()
{
    SecretLog::start();
}

void ReplyStreamingTest::cleanupTestCase()
{
    // Read after the last test. A failure prints the leaks one per line, but does not tell which
    // test caused them.
    const QStringList leaks = SecretLog::leaks();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

// Qt Test calls this after each data row too, so work left by one row does not run into the next.
void ReplyStreamingTest::cleanup()
{
    // Time-outs and readers of closed gateways end on the next turns of the loop.
    drainEvents();
}

void ReplyStreamingTest::sessionIDIsCheckedBeforeAnyConnection()
{
    SimFixture fixture;
    // A lambda that is a coroutine needs its return type written out, since co_return alone does
    // not tell the compiler which task type to build.
    const auto ignore = [](ServerEvent) -> QCoro::Task<void> { co_return; };
    const auto error = errorOf<VoderiError>(
        clientFor(fixture.server()).stream(QStringLiteral("../s1"), QStringLiteral("Hi"), {}, std::nullopt, ignore));
    QVERIFY(error && error->is(VoderiError::Kind::invalidResponse));
    // Observing has its own entry point, so the id check is tested there separately, with a space
    // as the bad character where the first call used a path step.
    const auto observing = errorOf<VoderiError>(
        clientFor(fixture.server()).observeActivity(QStringLiteral("a b"), [](SessionActivity) -> QCoro::Task<void> {
            co_return;
        }));
    QVERIFY(observing && observing->is(VoderiError::Kind::invalidResponse));
    // The empty request log is what proves that both ids were refused locally. The error kind
    // alone could also come from a server's answer.
    QVERIFY(fixture.sim->requests().isEmpty());
}

void ReplyStreamingTest::limitsAreCheckedBeforeAnyConnection_data()
{
    // The limits are ten attachments and 20 MiB in total, both inclusive. Ten of 2,097,152 bytes
    // and two of 10,485,760 each make exactly 20,971,520 and pass; one more byte fails. That last
    // row has three attachments, so the size refuses it although the outcome text speaks of the
    // count.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("eleven") << 11 << 1 << 0 << "attachment count";
    QTest::newRow("ten of 2 MiB") << 10 << 2'097'152 << 0 << "disconnected";
    QTest::newRow("exactly 20 MiB") << 2 << 10'485'760 << 0 << "disconnected";
    QTest::newRow("one byte more") << 2 << 10'485'760 << 1 << "attachment count";
}

void ReplyStreamingTest::limitsAreCheckedBeforeAnyConnection()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, extraBytes);
    QFETCH(QString, outcome);
    SimFixture fixture;
    const auto server = fixture.server();
    // A closed server fails the first connection attempt: a call that passed the limits ends there.
    server->close();
    // One array serves all attachments of a row. QByteArray shares its buffer between copies, so
    // the ten-file row does not need ten separate buffers.
    const QByteArray bytes(size, 'x');
    QList<ChatAttachment> attachments;
    for (int i = 0; i < count; ++i)
        attachments.append(ChatAttachment(
            QUuid::createUuid(), QStringLiteral("f%1.bin").arg(i), QStringLiteral("application/octet-stream"), bytes));
    // Zero means no extra attachment at all, not an empty one, which would change the count being
    // tested.
    if (extraBytes)
        attachments.append(ChatAttachment(
            QUuid::createUuid(), QStringLiteral("extra"), QStringLiteral("text/plain"), QByteArray(extraBytes, 'y')));
    Received received;
    QCOMPARE(outcomeOf(streamTo(clientFor(server), received, QStringLiteral("Hi"), attachments)), outcome);
    // Neither ending may deliver anything: run.started belongs to an accepted prompt, and no row
    // gets that far.
    QVERIFY(received.events->isEmpty());
    QVERIFY(fixture.sim->requests().isEmpty());
}

void ReplyStreamingTest::promptCarriesTheUploads_data()
{
    // Here methods is the exact request order, text is the prompt's text, and imageReferences is
    // the JSON expected in the prompt's "attachments". An empty imageReferences means that the
    // member must be absent, not an empty array. The flag explicitImages makes the simulator
    // announce the capability under which images are listed in the prompt.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<bool>("explicitImages");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("imageReferences");

    // The rows share one order: capabilities, resume, uploads in the order given, submit. The
    // describe request comes before the uploads if an image is among them, and once even for two
    // images, as the mixed row shows.
    const QString capabilities = QStringLiteral("client.capabilities");
    const QString resume = QStringLiteral("session.resume");
    const QString describe = QStringLiteral("runtime.describe");
    const QString image = QStringLiteral("image.attach_bytes");
    const QString file = QStringLiteral("file.attach");
    const QString submit = QStringLiteral("prompt.submit");
    const QString lookAtTheImage = QStringLiteral("Please look at the attached image.");

    // Even a prompt without text or files is sent, with the stock sentence in place of the empty
    // text.
    QTest::newRow("nothing at all") << QString() << QStringList() << false << QStringList{capabilities, resume, submit}
                                    << lookAtTheImage << QByteArray();
    // Neither the leading space nor the trailing line break may be trimmed.
    QTest::newRow("text sent as typed") << " Hi \n"
                                        << QStringList() << false << QStringList{capabilities, resume, submit}
                                        << " Hi \n"
                                        << QByteArray();
    // Typed text and file references are joined by a blank line. Without text, as in the next row,
    // the reference stands alone, with no blank line before it.
    QTest::newRow("pdf after text") << "Read this" << QStringList{"a.pdf:application/pdf"} << false
                                    << QStringList{capabilities, resume, file, submit}
                                    << "Read this\n\n@file:/uploads/a.pdf" << QByteArray();
    QTest::newRow("pdf alone") << QString() << QStringList{"a.pdf:application/pdf"} << false
                               << QStringList{capabilities, resume, file, submit} << "@file:/uploads/a.pdf"
                               << QByteArray();
    // Without the capability the prompt does not mention the image, so an otherwise empty text
    // falls back to the stock sentence.
    QTest::newRow("png, implicit images")
        << QString() << QStringList{"p.png:image/png"} << false
        << QStringList{capabilities, resume, describe, image, submit} << lookAtTheImage << QByteArray();
    // With the capability, the prompt lists the stored path and the type of each image, and the
    // typed text stays as it is.
    QTest::newRow("png, explicit images") << "Look" << QStringList{"p.png:image/png"} << true
                                          << QStringList{capabilities, resume, describe, image, submit} << "Look"
                                          << QByteArray(R"([{"path":"/uploads/p.png","mime":"image/png"}])");
    // White space is text: the files' references follow it.
    QTest::newRow("mixed, in order")
        << " " << QStringList{"p.png:image/png", "a.pdf:application/pdf", "c.jpg:image/jpeg", "n.txt:text/plain"}
        << true << QStringList{capabilities, resume, describe, image, file, image, file, submit}
        << " \n\n@file:/uploads/a.pdf\n\n@file:/uploads/n.txt"
        << QByteArray(
               R"([{"path":"/uploads/p.png","mime":"image/png"},{"path":"/uploads/c.jpg","mime":"image/jpeg"}])");
    // "image/PNG" does not equal "image/png", so this attachment goes through file.attach, needs
    // no describe request and is referenced in the text like a document.
    QTest::newRow("image types compared exactly")
        << QString() << QStringList{"x.png:image/PNG"} << true << QStringList{capabilities, resume, file, submit}
        << "@file:/uploads/x.png" << QByteArray();
}

void ReplyStreamingTest::promptCarriesTheUploads()
{
    QFETCH(QString, input);
    QFETCH(QStringList, attachments);
    QFETCH(bool, explicitImages);
    QFETCH(QStringList, methods);
    QFETCH(QString, text);
    QFETCH(QByteArray, imageReferences);
    SimFixture fixture;
    playForEveryPrompt(fixture, completes);
    // Must be set before the call connects, because the client learns what the server can do on
    // that connection.
    if (explicitImages)
        fixture.sim->gateway().setCapabilities({"durable-admission-v1"});
    const auto server = fixture.server();
    const QList<ChatAttachment> uploads = attachmentsFrom(attachments);
    Received received;
    runTask(streamTo(clientFor(server), received, input, uploads));
    QCOMPARE(received.names(), (QStringList{"run.started", "assistant.completed"}));

    const SimGatewayConnection *connection = chatConnection(fixture);
    QCOMPARE(requestedMethods(connection), methods);
    // value(0) gives a default value if the request is missing, so the comparison fails with a
    // message instead of reading past the list.
    QCOMPARE(connection->requests("session.resume").value(0)["params"],
        JSONValue(JSONObject{{"session_id", chat}, {"profile", "coder"}}));
    QCOMPARE(connection->requests("client.capabilities").value(0)["params"],
        JSONValue(JSONObject{{"server_requests", true}}));

    // Each upload names the runtime session and the bot and carries the attachment's bytes.
    QStringList uploadedNames;
    // Both kinds of upload are collected in one pass to keep their common order. The kinds name
    // the file under different keys, "filename" for images and "name" for files; other messages
    // are skipped.
    for (const JSONValue &request : connection->messages()) {
        const JSONValue &params = request["params"];
        if (request["method"] == JSONValue("image.attach_bytes"))
            uploadedNames.append(*params["filename"].string());
        else if (request["method"] == JSONValue("file.attach"))
            uploadedNames.append(*params["name"].string());
        else
            continue;
        QCOMPARE(params["session_id"].string(), runtime);
        QCOMPARE(params["profile"].string(), QStringLiteral("coder"));
    }
    QStringList expectedNames;
    for (const ChatAttachment &upload : uploads) {
        expectedNames.append(upload.name);
        // The simulator stores an upload under its path as a pair of type and bytes. The type is
        // compared for files alone; the bytes must match for images too.
        const auto stored = fixture.sim->data().files.value(QStringLiteral("/uploads/") + upload.name);
        QCOMPARE(stored.second, upload.data);
        if (!upload.isImage())
            QCOMPARE(stored.first, upload.mimeType);
    }
    QCOMPARE(uploadedNames, expectedNames);

    // The whole params object is compared, so a surplus member fails the test as well. The text
    // must match to the character, including the blank lines before file references.
    JSONObject prompt{{"session_id", runtime}, {"text", text}};
    if (!imageReferences.isEmpty())
        prompt.insert("attachments", JSONValue::parse(imageReferences));
    QCOMPARE(connection->requests("prompt.submit").value(0)["params"], JSONValue(prompt));
    QVERIFY(closedAtTheEnd(fixture, server));
}

void ReplyStreamingTest::promptClearsTheDraftMarkBeforeItIsSent()
{
    SimFixture fixture;
    playForEveryPrompt(fixture, completes);
    const auto server = fixture.server();
    const VoderiClient client = clientFor(server);
    const VoderiSession created = runTask(client.createSession());
    // Confirms the starting state: without the mark set here, finding it cleared later would prove
    // nothing.
    QVERIFY(server->isUnsubmittedDraft(QStringLiteral("coder"), created.id));
    // Optional, so that a prompt that was not received (no value) can be told from one received
    // after the mark was cleared (false).
    std::optional<bool> draftWhenSubmitted;
    // The simulator's own handler must be fetched before it is replaced, because the wrapper below
    // records the mark and then passes the request on to it.
    const SimMethod submit = fixture.sim->gateway().methodFor("prompt.submit");
    // Capturing locals by reference is enough here: the prompt arrives while runTask below is
    // still waiting in this function.
    fixture.sim->gateway().setMethod("prompt.submit", [&](const SimRequest &request, SimGatewayConnection &connection) {
        draftWhenSubmitted = server->isUnsubmittedDraft(QStringLiteral("coder"), created.id);
        return submit(request, connection);
    });
    Received received;
    runTask(client.stream(created.id, QStringLiteral("Hi"), {}, std::nullopt, received.handler()));
    QVERIFY(draftWhenSubmitted.has_value());
    QVERIFY(!*draftWhenSubmitted);
    // The prompt went out on the connection that created the chat.
    QCOMPARE(fixture.sim->gateway().connections().size(), 1);
    // A chat created on this connection already has its runtime session there, so resuming it
    // again would be superfluous.
    QVERIFY(!requestedMethods(chatConnection(fixture)).contains("session.resume"));
}

void ReplyStreamingTest::eventsArriveRenamedInOrder()
{
    SimFixture fixture;
    // Covers the renaming rules in one reply: texts that are null or missing, the tool ids in both
    // spellings, a run_id sent by the server, and raw lines with a foreign session, a payload that
    // is an array, a session_id that is a number and no type.
    const JSONArray steps{
        eventStep(R"({"type":"message.delta","payload":{"text":"Hel"}})"),
        eventStep(R"({"type":"message.delta","payload":{"text":null}})"),
        eventStep(R"({"type":"message.delta","payload":{"delta":"stale"}})"),
        eventStep(R"({"type":"message.interim","payload":{"text":"Looking"}})"),
        eventStep(R"({"type":"thinking.delta","payload":{"text":"hm"}})"),
        eventStep(R"({"type":"reasoning.delta","payload":{"text":"so"}})"),
        eventStep(R"({"type":"status.update","payload":{"status":"busy"}})"),
        eventStep(R"({"type":"tool.start","payload":{"name":"terminal","tool_id":"t1"}})"),
        eventStep(R"({"type":"tool.complete","payload":{"name":"terminal","id":"t1","tool_id":"x"}})"),
        eventStep(R"({"type":"tool.failed","payload":{"tool_name":"old","id":7}})"),
        eventStep(R"({"type":"session.usage","payload":{"run_id":"server-run","tokens":5}})"),
        rawEventStep(R"({"type":"message.delta","session_id":"runtime-s2","payload":{"text":"not ours"}})"),
        rawEventStep(R"({"type":"run.failed","payload":[1,2]})"),
        rawEventStep(R"({"session_id":5,"payload":{"a":1}})"),
        eventStep(R"({"type":"message.complete","payload":{"text":"Hello","status":"complete"}})"),
        // Never read: the reply has ended.
        eventStep(R"({"type":"message.delta","payload":{"text":"late"}})"),
    };
    fixture.sim->data().scenarios = JSONArray{JSONObject{{"steps", steps}}};
    const auto server = fixture.server();
    Received received;
    runTask(streamTo(clientFor(server), received, QStringLiteral("Hi")));

    // Sixteen steps give fifteen events: run.started is added, the foreign and the late delta are
    // missing. run_id becomes the chat's id, even over "server-run". "text" is copied to "delta"
    // or "content", and a stale "delta" without text is dropped. "name" fills "tool_name", which
    // is removed without a name; "tool_id" fills "id" unless one is present. A payload that is not
    // an object counts as empty, and an event without a type gets an empty name.
    const QList<std::pair<QString, QByteArray>> expected{
        {"run.started", R"({"run_id":"s1"})"},
        {"assistant.delta", R"({"text":"Hel","delta":"Hel","run_id":"s1"})"},
        {"assistant.boundary", R"({"text":null,"delta":null,"run_id":"s1"})"},
        {"assistant.delta", R"({"run_id":"s1"})"},
        {"assistant.interim", R"({"text":"Looking","run_id":"s1"})"},
        {"assistant.reasoning.delta", R"({"text":"hm","run_id":"s1"})"},
        {"assistant.reasoning.delta", R"({"text":"so","run_id":"s1"})"},
        {"assistant.status", R"({"status":"busy","run_id":"s1"})"},
        {"tool.started", R"({"name":"terminal","tool_id":"t1","tool_name":"terminal","id":"t1","run_id":"s1"})"},
        {"tool.completed", R"({"name":"terminal","id":"t1","tool_id":"x","tool_name":"terminal","run_id":"s1"})"},
        {"tool.failed", R"({"id":7,"run_id":"s1"})"},
        {"session.usage", R"({"tokens":5,"run_id":"s1"})"},
        {"run.failed", R"({"run_id":"s1"})"},
        {"", R"({"a":1,"run_id":"s1"})"},
        {"assistant.completed", R"({"text":"Hello","status":"complete","content":"Hello","run_id":"s1"})"},
    };
    // The sizes come first: a mismatch leaves the function here, before the loop could index past
    // the end of the shorter list.
    QCOMPARE(received.events->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The check for spaces below works because none of the expected payloads has a space
        // inside a string.
        const ServerEvent &event = received.events->at(i);
        QCOMPARE(event.name, expected[i].first);
        QCOMPARE(event.json(), JSONValue::parse(expected[i].second));
        // Compact JSON text.
        QVERIFY(!event.data.contains(u' '));
    }
    QVERIFY(closedAtTheEnd(fixture, server));
}

void ReplyStreamingTest::endings_data()
{
    // The outcome and the events are independent: a call may deliver its last event and still
    // fail, and it may succeed without a completion.
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("events");

    const QByteArray delta = R"({"event":{"type":"message.delta","payload":{"text":"Hi"}}})";
    const QByteArray complete = R"({"event":{"type":"message.complete","payload":{"text":"Hi"}}})";
    const QStringList started{"run.started", "assistant.delta", "assistant.completed"};
    QTest::newRow("completed") << "{\"steps\":[" + delta + "," + complete + "]}"
                               << "ok" << started;
    // An interrupted reply is a normal ending for the caller, even though the completion has no
    // text.
    QTest::newRow("completed, interrupted")
        << QByteArray(R"({"steps":[{"event":{"type":"message.complete","payload":{"status":"interrupted"}}}]})") << "ok"
        << QStringList{"run.started", "assistant.completed"};
    // The completion event is delivered first and the call fails afterwards. Without a text the
    // error gets the stock message; the next row shows the reply's text taking its place.
    QTest::newRow("completed with an error")
        << QByteArray(R"({"steps":[{"event":{"type":"message.complete","payload":{"status":"error"}}}]})")
        << "server 500: Agent failed" << QStringList{"run.started", "assistant.completed"};
    QTest::newRow("completed with an error text") << QByteArray(
        R"({"steps":[{"event":{"type":"message.complete","payload":{"status":"error","text":"Quota used up"}}}]})")
                                                  << "server 500: Quota used up"
                                                  << QStringList{"run.started", "assistant.completed"};
    // The error event ends the reply: the completion scripted after it must not be delivered.
    QTest::newRow("error event") << "{\"steps\":[" + delta
            + R"(,{"event":{"type":"error","payload":{"message":"Tool crashed"}}},)" + complete + "]}"
                                 << "server 500: Tool crashed"
                                 << QStringList{"run.started", "assistant.delta", "error"};
    // A message that is not a string is ignored, and the stock text is used for the error.
    QTest::newRow("error event without a message text")
        << QByteArray(R"({"steps":[{"event":{"type":"error","payload":{"message":5}}}]})") << "server 500: Agent failed"
        << QStringList{"run.started", "error"};
    // Unlike "error", run.failed is passed on and reading continues up to the completion, which
    // decides the outcome.
    QTest::newRow("failed run is not the end")
        << "{\"steps\":[{\"event\":{\"type\":\"run.failed\",\"payload\":{}}}," + complete + "]}"
        << "ok" << QStringList{"run.started", "run.failed", "assistant.completed"};
    // With these statuses the prompt joined work already going on, so the call ends well after
    // run.queued. The scripted delta and completion must not show up, nor may run.started.
    for (const char *status : {"queued", "steered", "redirected"}) {
        QTest::addRow("%s", status) << R"({"submit":{"status":")" + QByteArray(status) + "\"},\"steps\":[" + delta + ","
                + complete + "]}"
                                    << "ok" << QStringList{"run.queued"};
    }
    // An orderly close and a dropped connection, in the next row, look the same to the caller:
    // what had arrived stays delivered, and the missing completion turns the ending into an error.
    QTest::newRow("closed before completion") << "{\"steps\":[" + delta + R"(,{"close":true}]})"
                                              << "disconnected" << QStringList{"run.started", "assistant.delta"};
    QTest::newRow("dropped before completion") << "{\"steps\":[" + delta + R"(,{"drop":true}]})"
                                               << "disconnected" << QStringList{"run.started", "assistant.delta"};
    // The raw line is JSON cut off after a key. It ends the call like a lost connection, and the
    // valid completion behind it is not read.
    QTest::newRow("malformed line") << "{\"steps\":[" + delta + R"(,{"raw":"{\"type\""},)" + complete + "]}"
                                    << "disconnected" << QStringList{"run.started", "assistant.delta"};
}

void ReplyStreamingTest::endings()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QString, outcome);
    QFETCH(QStringList, events);
    SimFixture fixture;
    playForEveryPrompt(fixture, scenario);
    const auto server = fixture.server();
    Received received;
    QCOMPARE(outcomeOf(streamTo(clientFor(server), received, QStringLiteral("Hi"))), outcome);
    QCOMPARE(received.names(), events);
    // The id must be on each event whatever the ending, including run.queued and error.
    for (const ServerEvent &event : std::as_const(*received.events))
        QCOMPARE(event.json()["run_id"].string(), chat);
    QVERIFY(closedAtTheEnd(fixture, server));
}

void ReplyStreamingTest::submissionRefusedOrUncertain_data()
{
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QString>("outcome");
    // The codes 4000 to 4999 and these four JSON-RPC codes say that the prompt was not accepted,
    // so the caller gets the server's code and message.
    for (const qint64 code : {4000, 4001, 4999, -32700, -32600, -32602, -32601})
        QTest::addRow("refused %lld", code) << QByteArray(R"({"code":)" + QByteArray::number(code) + "}")
                                            << QStringLiteral("server %1: Refused").arg(code);
    // 3999 and 5000 sit just outside the refusal range. With these codes the agent may have begun
    // to work on the prompt, so the caller is told that the submission is uncertain and not that
    // it failed.
    for (const qint64 code : {3999, 5000, 500, -32603, -32000})
        QTest::addRow("uncertain %lld", code)
            << QByteArray(R"({"code":)" + QByteArray::number(code) + "}") << "submissionUncertain";
    // Read as 500 "Gateway request failed".
    QTest::newRow("error without a code") << QByteArray(R"("nope")") << "submissionUncertain";
}

void ReplyStreamingTest::submissionRefusedOrUncertain()
{
    QFETCH(QByteArray, error);
    QFETCH(QString, outcome);
    SimFixture fixture;
    JSONValue refusal = JSONValue::parse(error);
    // A message is added to object errors alone. The row with the bare string "nope" stays a
    // string, to test an error without any members.
    if (refusal.isObject()) {
        JSONObject members = refusal.object();
        members.insert("message", "Refused");
        refusal = members;
    }
    fixture.sim->data().scenarios = JSONArray{JSONObject{{"submit", JSONObject{{"error", refusal}}}}};
    const auto server = fixture.server();
    Received received;
    QCOMPARE(outcomeOf(streamTo(clientFor(server), received, QStringLiteral("Hi"))), outcome);
    QVERIFY(received.events->isEmpty());
    // One request exactly: an uncertain submission must not be repeated, since the agent could
    // then receive the prompt twice.
    QCOMPARE(chatConnection(fixture)->requests("prompt.submit").size(), 1);
    QVERIFY(closedAtTheEnd(fixture, server));
}

void ReplyStreamingTest::failuresWhileSending_data()
{
    // The answer column is a small script: "drop", "silence", "error" with a code, or the JSON of
    // a reply. The moment of the failure decides its meaning. Once prompt.submit is out, a lost
    // answer leaves the submission uncertain; before that nothing was submitted, and the same loss
    // is a plain disconnection.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("prompt dropped after sending") << "prompt.submit"
                                                  << "drop"
                                                  << "submissionUncertain";
    QTest::newRow("prompt timed out") << "prompt.submit"
                                      << "silence"
                                      << "submissionUncertain";
    // A refusal of the first request already ends the call, with the server's own code and
    // message.
    QTest::newRow("capabilities refused") << "client.capabilities"
                                          << "error 4001"
                                          << "server 4001: Refused";
    QTest::newRow("resume timed out") << "session.resume"
                                      << "silence"
                                      << "disconnected";
    QTest::newRow("image check timed out") << "runtime.describe"
                                           << "silence"
                                           << "disconnected";
    QTest::newRow("image upload dropped") << "image.attach_bytes"
                                          << "drop"
                                          << "disconnected";
    // The upload reports success, but its path is a single space and cannot be referred to in a
    // prompt.
    QTest::newRow("image upload unusable") << "image.attach_bytes"
                                           << R"({"attached":true,"path":" "})"
                                           << "attachment invalidUpload";
    QTest::newRow("file upload timed out") << "file.attach"
                                           << "silence"
                                           << "disconnected";
    // Code 500 is reported as it is here, whereas the same code on prompt.submit gives an
    // uncertain submission.
    QTest::newRow("file upload failed") << "file.attach"
                                        << "error 500"
                                        << "server 500: Refused";
    // The reference must be of the "@file:" kind; one that starts with "@image:" is refused
    // although it names the right path.
    QTest::newRow("file reference of another kind") << "file.attach"
                                                    << R"({"attached":true,"ref_text":"@image:/uploads/a.pdf"})"
                                                    << "invalidResponse";
    // The flag has to be a boolean: the string "true" does not count as attached.
    QTest::newRow("file not attached") << "file.attach"
                                       << R"({"attached":"true","ref_text":"@file:/uploads/a.pdf"})"
                                       << "invalidResponse";
}

void ReplyStreamingTest::failuresWhileSending()
{
    QFETCH(QString, method);
    QFETCH(QString, answer);
    QFETCH(QString, outcome);
    SimFixture fixture;
    playForEveryPrompt(fixture, completes);
    // Replaces the method before the client connects, while the completing scenario keeps the
    // other steps working. The row's method is thus the one cause of the failure.
    fixture.sim->gateway().setMethod(method, scriptedMethod(answer));
    const auto clock = std::make_shared<TestClock>();
    const auto server = DashboardServer::create(
        fixture.connection(), SimFixture::tokenCredentials(), DashboardServer::Options{clock, gatewayTimeout});
    Received received;
    // One image and one file make the call pass through each method of the table: describe, the
    // image upload, the file upload and the submission. The task is started without waiting for
    // it, so that the clock can be moved while it hangs.
    StartedTask<void> call(streamTo(clientFor(server), received, QStringLiteral("Hi"),
        attachmentsFrom({"p.png:image/png", "a.pdf:application/pdf"})));
    if (answer == u"silence") {
        // The clock may move only after the request has arrived. Advanced earlier, the time would
        // pass before the time-out was set, and the call would hang. The connection is tested too,
        // as it does not exist at first.
        QVERIFY(
            spinUntil([&] { return chatConnection(fixture) && !chatConnection(fixture)->requests(method).isEmpty(); }));
        clock->advance(gatewayTimeout);
    }
    QCOMPARE(outcomeOf(call), outcome);
    QVERIFY(received.events->isEmpty());
    // The other methods in the table come before the submission, so their failure must keep the
    // prompt from being sent at all.
    const bool promptSent = method == u"prompt.submit";
    QCOMPARE(chatConnection(fixture)->requests("prompt.submit").size(), promptSent ? 1 : 0);
    QVERIFY(closedAtTheEnd(fixture, server));
}

void ReplyStreamingTest::cancellation_data()
{
    // A row sets either waitForRequest or waitForEvent, which tells the test when the call has
    // reached the point to cancel. An empty silentMethod leaves the simulator answering normally.
    QTest::addColumn<QString>("silentMethod");
    QTest::addColumn<QString>("waitForRequest");
    QTest::addColumn<QString>("waitForEvent");
    QTest::newRow("waiting for events") << QString() << QString() << "assistant.delta";
    QTest::newRow("waiting for the submission") << "prompt.submit"
                                                << "prompt.submit" << QString();
    QTest::newRow("waiting for an upload") << "file.attach"
                                           << "file.attach" << QString();
}

void ReplyStreamingTest::cancellation()
{
    QFETCH(QString, silentMethod);
    QFETCH(QString, waitForRequest);
    QFETCH(QString, waitForEvent);
    SimFixture fixture;
    // The reply stalls after its first delta.
    playForEveryPrompt(fixture, R"({"steps":[{"event":{"type":"message.delta","payload":{"text":"Hi"}}},
        {"delay":600000,"event":{"type":"message.complete","payload":{}}}]})");
    // The unanswered method holds the call at that request, so cancelling cannot race with a
    // reply.
    if (!silentMethod.isEmpty())
        fixture.sim->gateway().setMethod(silentMethod, scriptedMethod("silence"));
    const auto server = fixture.server();
    Received received;
    CancellationSource cancel;
    StartedTask<void> call(streamTo(
        clientFor(server), received, QStringLiteral("Hi"), attachmentsFrom({"a.pdf:application/pdf"}), cancel.token()));
    // Waits until the call is at the intended step; cancelling at once would test an earlier one.
    // The connection may still be null during the first turns.
    QVERIFY(spinUntil([&] {
        const SimGatewayConnection *connection = chatConnection(fixture);
        return waitForRequest.isEmpty() ? received.names().contains(waitForEvent)
                                        : connection && !connection->requests(waitForRequest).isEmpty();
    }));
    cancel.cancel();
    QCOMPARE(outcomeOf(call), "cancelled");
    QVERIFY(closedAtTheEnd(fixture, server));
    // The fallback is the abnormal code, so a connection that ended without a close code fails the
    // comparison. Cancelling must close the socket properly and not just drop it.
    QCOMPARE(chatConnection(fixture)->closeCode().value_or(QWebSocketProtocol::CloseCodeAbnormalDisconnection),
        QWebSocketProtocol::CloseCodeNormal);
    // The upload goes before the prompt, so cancelling there leaves zero prompts. In the other two
    // rows the prompt was already out, and cancelling does not send a second one.
    QCOMPARE(chatConnection(fixture)->requests("prompt.submit").size(), silentMethod == u"file.attach" ? 0 : 1);
}

// Runs with an event loop but without a GUI, which the sockets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ReplyStreamingTest)
#include "tst_replystreaming.moc"
