/*
 * Drives a ConnectionEditor through its setters and its asynchronous signInAndSave() against the
 * simulator, then compares the editor's state with the application model's connections and the
 * fixture keyring's items. The tables cover when signing in is enabled, what a success saves and
 * which text a failure shows; the other tests cover repeated failures, edits made during an
 * attempt and the loading of a saved connection. An editor that saves or loads needs a started
 * model and a finished begin(). Tasks run to their end in runTask, or are held as a StartedTask
 * where the editor must be looked at while an attempt is under way.
 */
#include "AppFixture.h"
#include "model/ConnectionEditor.h"
#include "model/VoderiError.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest carries data columns through the meta-type system, and this makes the enum known there for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(ServerCredentials::Method)

namespace {

// An editor for a new connection to the simulator, on a started application model.
struct EditorFixture : AppFixture
{
    // As a member of the derived struct, the editor is destroyed before the base's model that
    // begin() was given.
    ConnectionEditor editor;

    // The order matters: begin() takes the model that start() sets up. An empty optional stands
    // for a new connection, where editsSavedConnection() passes a stored one.
    EditorFixture()
    {
        start();
        runTask(editor.begin(model.get(), std::nullopt));
    }

    // Sets every field, including those the chosen method does not use, so that tests can see what
    // becomes of them. The name goes in untrimmed, and the address is the simulator's.
    void fillIn(const QString &name, const ServerCredentials &credentials)
    {
        editor.setName(name);
        editor.setServerURL(sim.sim->baseUrl().toString());
        editor.setMethod(credentials.method);
        editor.setUsername(credentials.username);
        editor.setPassword(credentials.password);
        editor.setToken(credentials.token);
    }
};

} // namespace

// The connection editor's form rules and its sign-in test against voderi-sim, which saves the
// connection through the application model.
class ConnectionEditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and each data row. The 50 ms of event loop let work left
    // behind by a destroyed fixture finish before the next one starts.
    void cleanup() { QTest::qWait(50); }
    void canSignIn_data();
    void canSignIn();
    void signInAndSave_data();
    void signInAndSave();
    void failureTexts_data();
    void failureTexts();
    void failedSignIn();
    void savesWhatItSignedInWith();
    void editsSavedConnection();
};

void ConnectionEditorTest::canSignIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<ServerCredentials::Method>("method");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("enabled");
    using M = ServerCredentials::Method;
    // The complete forms: the password method needs a username and a password but no token, the
    // token method needs the token alone.
    QTest::newRow("password") << u"Home"_s << u"https://h"_s << M::password << u"u"_s << u"p"_s << QString() << true;
    QTest::newRow("token") << u"Home"_s << u"https://h"_s << M::token << QString() << QString() << u"t"_s << true;
    // A name is judged without its surrounding white space, so this one counts as empty. The
    // address is judged as typed: two spaces pass in the next row, and only an empty one blocks.
    QTest::newRow("name of spaces") << u" \n\t"_s << u"https://h"_s << M::token << QString() << QString() << u"t"_s
                                    << false;
    QTest::newRow("URL of spaces") << u"Home"_s << u"  "_s << M::token << QString() << QString() << u"t"_s << true;
    QTest::newRow("no URL") << u"Home"_s << QString() << M::token << QString() << QString() << u"t"_s << false;
    QTest::newRow("token missing, password filled")
        << u"Home"_s << u"https://h"_s << M::token << u"u"_s << u"p"_s << QString() << false;
    QTest::newRow("password method with the token filled")
        << u"Home"_s << u"https://h"_s << M::password << u"u"_s << QString() << u"t"_s << false;
    // A password is taken literally, so a single space is a password.
    QTest::newRow("password of a space") << u"Home"_s << u"https://h"_s << M::password << u"u"_s << u" "_s << QString()
                                         << true;
}

void ConnectionEditorTest::canSignIn()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(ServerCredentials::Method, method);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, token);
    QFETCH(bool, enabled);
    ConnectionEditor editor;
    // Attached before the first setter, so that no change is missed.
    QSignalSpy changes(&editor, &ConnectionEditor::canSignInChanged);
    editor.setName(name);
    editor.setServerURL(url);
    // The method is set before the secrets on purpose. Were it set after the password, the row
    // "token missing, password filled" could pass through a complete password form and signal
    // twice although it ends disabled.
    editor.setMethod(method);
    editor.setUsername(username);
    editor.setPassword(password);
    editor.setToken(token);
    QCOMPARE(editor.canSignIn(), enabled);
    // The signal reports a change of the result, not each setter call. In the "password" row the
    // form becomes complete at setPassword(), and the empty token after it changes nothing: one
    // signal. A row that ends disabled was never enabled on the way.
    QCOMPARE(changes.count(), enabled ? 1 : 0);
}

void ConnectionEditorTest::signInAndSave_data()
{
    QTest::addColumn<ServerCredentials>("credentials");
    QTest::newRow("token") << SimFixture::tokenCredentials();
    // The hidden token field is saved along with the visible ones.
    ServerCredentials password = SimFixture::passwordCredentials();
    password.token = u"typed before switching"_s;
    QTest::newRow("password") << password;
}

void ConnectionEditorTest::signInAndSave()
{
    QFETCH(ServerCredentials, credentials);
    EditorFixture fixture;
    // The spaces around the name show that it is trimmed, both in what is saved and in the
    // editor's own field.
    fixture.fillIn(u"  Sim  "_s, credentials);
    QSignalSpy saved(&fixture.editor, &ConnectionEditor::saved);

    QVERIFY(runTask(fixture.editor.signInAndSave(CancellationToken())));
    QCOMPARE(saved.count(), 1);
    QVERIFY(!fixture.editor.isSigningIn());
    QCOMPARE(fixture.editor.name(), u"Sim"_s);
    const AppModel &model = *fixture.model;
    QCOMPARE(model.connections().size(), 1);
    const ServerConnection connection = model.connections().first();
    QCOMPARE(connection.name, u"Sim"_s);
    // After a save the editor holds the connection as saved, with the id under which the model and
    // the keyring know it.
    QCOMPARE(connection.id, fixture.editor.connection().id);
    QCOMPARE(model.selectedConnectionID(), connection.id);
    // The first toJson() builds the JSON value, the second its bytes, so this compares the keyring
    // item byte for byte, unused fields included.
    QCOMPARE(fixture.keyring->items.value(AppFixture::credentialItem(connection.id)), credentials.toJson().toJson());
    // The signed-in client serves the new workspace: its bots are there, no second sign-in.
    QCOMPARE(model.currentServer()->profiles().size(), 2);
    QVERIFY(!model.currentServer()->client()->isClosed());
    // One request covers both the sign-in and the loading of the workspace; a workspace that asked
    // again would make it two.
    QCOMPARE(fixture.sim.sim->requestCount("GET", "/api/profiles"), 1);
}

// The editor is where credentials are corrected: a refused sign-in says what to check there, not
// where to go.
void ConnectionEditorTest::failureTexts_data()
{
    QTest::addColumn<ServerCredentials>("credentials");
    QTest::addColumn<bool>("webPage");
    QTest::addColumn<QString>("text");
    ServerCredentials token = SimFixture::tokenCredentials();
    token.token = u"wrong"_s;
    ServerCredentials password = SimFixture::passwordCredentials();
    password.password = u"wrong"_s;
    QTest::newRow("token refused") << token << false << u"Sign-in failed. Check the access token."_s;
    QTest::newRow("password refused") << password << false << u"Sign-in failed. Check the username and password."_s;
    QTest::newRow("a web page answers")
        << SimFixture::tokenCredentials() << true
        << u"The server answered with a web page, not the Voderi dashboard. Check the server URL."_s;
}

void ConnectionEditorTest::failureTexts()
{
    QFETCH(ServerCredentials, credentials);
    QFETCH(bool, webPage);
    QFETCH(QString, text);
    EditorFixture fixture;
    // The fault has to be in place before signInAndSave() starts, or the sign-in would get the
    // genuine answer.
    if (webPage)
        fixture.sim.sim->injectFault(SimFault::htmlLogin(), 2, u"api/profiles"_s);
    fixture.fillIn(u"Sim"_s, credentials);
    QVERIFY(!runTask(fixture.editor.signInAndSave(CancellationToken())));
    // Comparing whole optionals also fails cleanly when there is no error at all.
    QCOMPARE(fixture.editor.error(), std::optional(text));
}

void ConnectionEditorTest::failedSignIn()
{
    EditorFixture fixture;
    ServerCredentials wrong = SimFixture::tokenCredentials();
    wrong.token = u"wrong"_s;
    fixture.fillIn(u"Sim"_s, wrong);
    QVERIFY(!runTask(fixture.editor.signInAndSave(CancellationToken())));
    const QString signInFailed = u"Sign-in failed. Check the access token."_s;
    QCOMPARE(fixture.editor.error(), std::optional(signInFailed));
    QVERIFY(!fixture.editor.isSigningIn());
    // A refused sign-in leaves no trace: neither the connection nor its credentials are stored.
    QVERIFY(fixture.model->connections().isEmpty());
    QVERIFY(fixture.keyring->items.isEmpty());

    // A new attempt clears the message at once.
    fixture.sim.sim->injectFault(SimFault::delay(100), 1, u"api/auth/me"_s);
    // The delayed answer holds this attempt open, so the next line sees the editor in the middle
    // of it. result() then waits for the end, where the same refusal sets the message again.
    StartedTask<bool> again(fixture.editor.signInAndSave(CancellationToken()));
    QVERIFY(!fixture.editor.error());
    QVERIFY(!again.result());
    QCOMPARE(fixture.editor.error(), std::optional(signInFailed));

    // An address of spaces may be tried; the client's own check fails it.
    fixture.editor.setServerURL(u"  "_s);
    QVERIFY(!runTask(fixture.editor.signInAndSave(CancellationToken())));
    // The form still holds the wrong token, yet the error is the address's. The expected text
    // comes from VoderiError, so a new wording there does not break this test.
    QCOMPARE(fixture.editor.error(), std::optional(VoderiError(VoderiError::Kind::invalidURL).message()));
    QCOMPARE(fixture.editor.serverURL(), u"  "_s); // what was entered stays
}

void ConnectionEditorTest::savesWhatItSignedInWith()
{
    EditorFixture fixture;
    fixture.fillIn(u"Before "_s, SimFixture::tokenCredentials());
    // The delay keeps the first attempt running while the test calls again and types.
    fixture.sim.sim->injectFault(SimFault::delay(200), 1, u"api/profiles"_s);
    StartedTask<bool> signingIn(fixture.editor.signInAndSave(CancellationToken()));
    QVERIFY(fixture.editor.isSigningIn());
    // The second call gives false without disturbing the first, which still succeeds below.
    QVERIFY(!runTask(fixture.editor.signInAndSave(CancellationToken()))); // one at a time
    // An attempt works with the values it started with. Were the fields read again at the end, the
    // token "changed", never tried on the server, would be saved.
    fixture.editor.setName(u"Typed meanwhile"_s);
    fixture.editor.setToken(u"changed"_s);
    QVERIFY(signingIn.result());
    const ServerConnection saved = fixture.model->connections().first();
    QCOMPARE(saved.name, u"Before"_s);
    QCOMPARE(fixture.keyring->items.value(AppFixture::credentialItem(saved.id)),
        SimFixture::tokenCredentials().toJson().toJson());
}

void ConnectionEditorTest::editsSavedConnection()
{
    // A plain AppFixture, because the saved connections have to exist before start() loads them.
    AppFixture fixture;
    const ServerConnection stored = fixture.addSavedConnection(u"stored"_s, SimFixture::tokenCredentials());
    const ServerConnection missing = fixture.addSavedConnection(u"missing"_s, SimFixture::tokenCredentials());
    // Only the keyring item goes; the connection itself stays, now without credentials.
    fixture.keyring->items.remove(AppFixture::credentialItem(missing.id));
    fixture.start();

    ConnectionEditor editor;
    runTask(editor.begin(fixture.model.get(), stored));
    QCOMPARE(editor.connection(), stored);
    QCOMPARE(editor.credentials(), SimFixture::tokenCredentials());
    QVERIFY(editor.canSignIn());

    ConnectionEditor empty;
    runTask(empty.begin(fixture.model.get(), missing));
    // A missing item is no failure for begin(): the form opens with default credentials. Their
    // method is password with both fields empty, so signing in stays disabled.
    QCOMPARE(empty.credentials(), ServerCredentials());
    QCOMPARE(empty.method(), ServerCredentials::Method::password);
    QVERIFY(!empty.canSignIn());
}

QTEST_GUILESS_MAIN(ConnectionEditorTest)
#include "tst_connectioneditor.moc"
