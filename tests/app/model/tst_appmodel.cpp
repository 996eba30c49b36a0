/*
 * Each test builds an AppFixture, fills its in-memory defaults and scripted keyring, and calls
 * start(), after which the model exists and can be inspected. Anything start-up should find has to
 * be in place before that call, while keyring failures meant for a later operation are queued
 * after it. Coroutine results are driven to completion with runTask, and work without a returned
 * task is awaited with spinUntil. The checks compare three places that have to agree: the model's
 * own state, the stored defaults and the keyring's items or call log. The navigation token is
 * checked too, since only some selection changes may renew it.
 */
#include "AppFixture.h"
#include "companion/CompanionModel.h"
#include "errors/KeychainError.h"
#include "model/AgentWorkspace.h"
#include "model/CredentialStoreError.h"
#include "model/VoderiError.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Operation = ScriptedKeyring::Operation;

// Makes the type storable in a QVariant, which the test data table needs for addColumn and QFETCH.
// It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(ServerCredentials)

namespace {

// Compared word for word with the model's storageError, so a change to the wording shown to the
// user has to be made here as well.
const QString unreadableMessage
    = u"Saved connections could not be read. Your keyring credentials are still available."_s;
const QString migratedMessage = u"Your saved server addresses were kept. Sign in to each dashboard in Connections to "
                                u"discover its agent profiles."_s;

// Inserts the values without JSON escaping, so a caller has to pass text that is already valid
// inside a JSON string. The three-argument arg() fills all places in one pass, so a percent sign
// in a value is not taken as a placeholder.
QByteArray legacyRecord(const QString &id, const QString &name, const QString &url)
{
    return u"{\"id\":\"%1\",\"name\":\"%2\",\"serverURL\":\"%3\"}"_s.arg(id, name, url).toUtf8();
}

// The two ids differ in their first digit only. They serve both as record ids and, in the "stored
// selection" row, as the stored selection, so this upper-case spelling without braces has to be
// understood in both places.
const QString legacyA = u"0D8E6F0A-1B2C-4D3E-8F90-A1B2C3D4E5F6"_s;
const QString legacyB = u"1D8E6F0A-1B2C-4D3E-8F90-A1B2C3D4E5F6"_s;

// The suffix brings its own leading dot: ".serverID" gives "companion.", the id's text and then
// ".serverID".
QString companionKey(const QUuid &connectionID, const QString &suffix)
{
    return u"companion."_s + uuidText(connectionID) + suffix;
}

} // namespace

// The application model's saved connections (start-up, migration, selection), the connection
// lifecycle (save, delete) and preview mode, on in-memory defaults and a scripted keyring.
class AppModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp_data();
    void startUp();
    void credentialsReachTheWorkspaces();
    void selectionPersistence();
    void unreadableDataIsKeptAside();
    void saveConnection_data();
    void saveConnection();
    void saveFailures();
    void saveNewConnectionInPreview();
    void previewEnteredWhileSavingIsLeftAgain();
    void deleteConnection();
    void deletionFailures();
    void preview();
};

// Rows vary what the defaults hold before start-up. The current list takes precedence over the
// legacy one whenever its key exists, even if it is empty or unreadable.
void AppModelTest::startUp_data()
{
    QTest::addColumn<QByteArray>("connections"); // empty: the key is absent
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<int>("expectedSelection"); // index into the connections, -1 for none
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<bool>("rewritten");

    // Used as the current list in some rows and as the legacy list in others, since both keys take
    // the same record format. A is at index 0 and B at index 1.
    const QByteArray two = "[" + legacyRecord(legacyA, u"A"_s, u"https://a.example"_s) + ","
        + legacyRecord(legacyB, u"B"_s, u"https://b.example"_s) + "]";
    QTest::newRow("nothing stored") << QByteArray() << QByteArray() << QString() << QStringList() << -1 << QString()
                                    << false;
    // The two bytes "[]" are a stored value, unlike an empty QByteArray, so the user has a list
    // without connections and the legacy records must not come back.
    QTest::newRow("empty list beside legacy records")
        << "[]"_ba << two << QString() << QStringList() << -1 << QString() << false;
    // This is valid JSON but an object where a list is expected, so it has to be reported just
    // like text that does not parse.
    QTest::newRow("unreadable list, legacy not read")
        << "{\"id\":1}"_ba << two << QString() << QStringList() << -1 << unreadableMessage << false;
    QTest::newRow("legacy duplicates by trimmed address")
        << QByteArray()
        << "[" + legacyRecord(legacyA, u"A"_s, u" https://a.example\\n"_s) + ","
            + legacyRecord(legacyB, u"B"_s, u"https://a.example"_s) + "]"
        << QString() << QStringList({u"A"_s}) << 0 << migratedMessage << true;
    // The record is skipped without a message, and as nothing was migrated the connections key
    // stays absent.
    QTest::newRow("legacy record without an address")
        << QByteArray() << "[{\"id\":\"" + legacyA.toUtf8() + "\",\"name\":\"A\"}]" << QString() << QStringList() << -1
        << QString() << false;
    QTest::newRow("stored selection") << two << QByteArray() << legacyB << QStringList({u"A"_s, u"B"_s}) << 1
                                      << QString() << false;
    // A fresh UUID matches neither record, so the selection falls back to index 0. The stale id
    // itself stays in the defaults.
    QTest::newRow("stale selection") << two << QByteArray() << QUuid::createUuid().toString()
                                     << QStringList({u"A"_s, u"B"_s}) << 0 << QString() << false;
    QTest::newRow("selection not a UUID")
        << two << QByteArray() << u"not-a-uuid"_s << QStringList({u"A"_s, u"B"_s}) << 0 << QString() << false;
}

void AppModelTest::startUp()
{
    QFETCH(QByteArray, connections);
    QFETCH(QByteArray, legacy);
    QFETCH(QString, selected);
    QFETCH(QStringList, expectedNames);
    QFETCH(int, expectedSelection);
    QFETCH(QString, expectedError);
    QFETCH(bool, rewritten);
    AppFixture fixture;
    // Setting an empty value would create the key and so test a different case from an absent one.
    if (!connections.isEmpty())
        fixture.defaults->setValue(u"connections"_s, connections);
    if (!legacy.isEmpty())
        fixture.defaults->setValue(u"profiles"_s, legacy);
    if (!selected.isEmpty())
        fixture.defaults->setValue(u"selectedConnection"_s, selected);
    fixture.start();
    const AppModel &model = *fixture.model;

    QStringList names;
    for (const ServerConnection &connection : model.connections())
        names.append(connection.name);
    // QCOMPARE returns from the test when it fails, so the at() call below is reached only with
    // the expected number of connections and its index is in range.
    QCOMPARE(names, expectedNames);
    QCOMPARE(model.servers().size(), expectedNames.size());
    const std::optional<QUuid> expectedID
        = expectedSelection < 0 ? std::nullopt : std::optional(model.connections().at(expectedSelection).id);
    QCOMPARE(model.selectedConnectionID(), expectedID);
    QCOMPARE(model.storageError().value_or(QString()), expectedError);
    if (rewritten) {
        QCOMPARE(fixture.storedConnections(), model.connections());
        QCOMPARE(model.connections().first().serverURL, u" https://a.example\n"_s); // kept as stored
    } else {
        // For rows without a stored list this compares two empty byte arrays, which shows that
        // start-up did not write one.
        QCOMPARE(fixture.defaults->value(u"connections"_s).toByteArray(), connections);
    }
    if (!legacy.isEmpty())
        QCOMPARE(fixture.defaults->value(u"profiles"_s).toByteArray(), legacy); // never removed
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), selected); // never rewritten
    // Start-up restores connections from local data alone and contacts no server.
    QVERIFY(fixture.sim.sim->requests().isEmpty());
}

// A saved connection without a keyring item still gets a workspace. The lack of credentials shows
// only when that workspace is asked to load its profiles.
void AppModelTest::credentialsReachTheWorkspaces()
{
    AppFixture fixture;
    const ServerConnection signedIn = fixture.addSavedConnection(u"token"_s, SimFixture::tokenCredentials());
    const ServerConnection missing = fixture.addSavedConnection(u"missing"_s, SimFixture::tokenCredentials());
    // Removed after saving but before start(), so the connection stays in the list while its
    // credentials are gone.
    fixture.keyring->items.remove(AppFixture::credentialItem(missing.id));
    fixture.start();
    // One read for each saved connection, including the one whose item is missing.
    QCOMPARE(fixture.keyring->calls.size(), 2);

    ServerWorkspace *server = fixture.model->servers().value(signedIn.id);
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->profiles().size(), 2);
    // The trailing underscore is needed because unsigned is a C++ keyword.
    ServerWorkspace *unsigned_ = fixture.model->servers().value(missing.id);
    runTask(unsigned_->refreshProfiles(false, CancellationToken()));
    QCOMPARE(unsigned_->error(), std::optional(VoderiError(VoderiError::Kind::missingKey).message()));
}

void AppModelTest::selectionPersistence()
{
    AppFixture fixture;
    const ServerConnection first = fixture.addSavedConnection(u"first"_s, SimFixture::tokenCredentials());
    const ServerConnection second = fixture.addSavedConnection(u"second"_s, SimFixture::passwordCredentials());
    fixture.start();
    AppModel &model = *fixture.model;
    // Nothing was stored as the selection, so the first connection is chosen.
    QCOMPARE(model.selectedConnectionID(), first.id);

    QUuid token = model.navigationRequest();
    // Selecting what is already shown keeps the token but still stores the id. Until now the first
    // connection was only the fallback and the defaults held no choice.
    model.selectConnection(first.id);
    QCOMPARE(model.navigationRequest(), token);
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), uuidText(first.id));
    model.selectConnection(second.id);
    QVERIFY(model.navigationRequest() != token);
    QCOMPARE(model.currentServer()->connection(), second);
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), uuidText(second.id));

    // A bot the server does not list: a new token, and nothing selected or stored.
    ServerWorkspace *server = fixture.loadedServer();
    token = model.navigationRequest();
    model.selectProfile(u"nobody"_s);
    QVERIFY(model.navigationRequest() != token);
    // "coder" was already selected when the profiles loaded, and the unknown name must not clear
    // it. The next check shows that this initial selection was not stored either.
    QCOMPARE(server->selectedProfileID(), std::optional(u"coder"_s));
    QVERIFY(!fixture.defaults->contains(ServerWorkspace::selectionKey(second.id)));
    token = model.navigationRequest();
    model.selectProfile(u"coder"_s);
    QCOMPARE(model.navigationRequest(), token); // already selected
    model.selectProfile(u"writer"_s);
    QCOMPARE(model.selectedProfile()->id, u"writer"_s);
    QCOMPARE(fixture.defaults->value(ServerWorkspace::selectionKey(second.id)).toString(), u"writer"_s);

    // A plain assignment stores nothing.
    model.setSelectedConnectionID(first.id);
    // The defaults still name the second connection, so only selectConnection records a choice for
    // the next start.
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), uuidText(second.id));
}

void AppModelTest::unreadableDataIsKeptAside()
{
    AppFixture fixture;
    fixture.defaults->setValue(u"connections"_s, "not json"_ba);
    fixture.start();
    QCOMPARE(fixture.model->storageError(), std::optional(unreadableMessage));

    const ServerConnection connection = fixture.sim.connection();
    // The save needs the connections key for its new list, so the old bytes have to be moved to a
    // key of their own first. The new list then starts with this connection alone.
    runTask(fixture.model->saveConnection(
        connection, SimFixture::tokenCredentials(), fixture.sim.server(), {AgentProfile(u"coder"_s, {}, {})}));
    QCOMPARE(fixture.defaults->value(u"connections.unreadable"_s).toByteArray(), "not json"_ba);
    QCOMPARE(fixture.storedConnections(), QList<ServerConnection>({connection}));
}

// The account counts as changed when the address, method, user name or token differs, but not when
// only the password does. Each variant below copies a base and alters one field, so that a row
// tests that field alone.
void AppModelTest::saveConnection_data()
{
    QTest::addColumn<ServerCredentials>("stored");
    QTest::addColumn<ServerCredentials>("saved");
    QTest::addColumn<bool>("otherURL");
    QTest::addColumn<bool>("keyringUnreadable");
    QTest::addColumn<bool>("accountChanges");

    const ServerCredentials password{ServerCredentials::Method::password, u"ann"_s, u"pw-91c2"_s, {}};
    ServerCredentials newPassword = password;
    newPassword.password = u"new"_s;
    ServerCredentials otherUser = password;
    otherUser.username = u"bob"_s;
    const ServerCredentials token = SimFixture::tokenCredentials();
    ServerCredentials otherToken = token;
    otherToken.token = u"other"_s;
    QTest::newRow("password only") << password << newPassword << false << false << false;
    QTest::newRow("same credentials") << password << password << false << false << false;
    QTest::newRow("server URL") << password << password << true << false << true;
    QTest::newRow("user name") << password << otherUser << false << false << true;
    // A token has no user name beside it to show whose it is, so a different token counts as a
    // different account.
    QTest::newRow("token") << token << otherToken << false << false << true;
    QTest::newRow("method") << password << token << false << false << true;
    // Default-constructed credentials tell the test to empty the keyring. With nothing to compare
    // against, the account counts as changed.
    QTest::newRow("missing credentials") << ServerCredentials() << newPassword << false << false << true;
    // Here the user name does change, but the old credentials cannot be read to prove it, so the
    // notification settings are kept.
    QTest::newRow("unreadable keyring") << password << otherUser << false << true << false;
    // The address comes from the saved connection and not from the keyring, so this change is
    // noticed even when the read fails.
    QTest::newRow("unreadable keyring, server URL") << password << password << true << true << true;
}

void AppModelTest::saveConnection()
{
    QFETCH(ServerCredentials, stored);
    QFETCH(ServerCredentials, saved);
    QFETCH(bool, otherURL);
    QFETCH(bool, keyringUnreadable);
    QFETCH(bool, accountChanges);
    AppFixture fixture;
    const ServerConnection original = fixture.addSavedConnection(u"before"_s, stored);
    // Has to run before the second connection is added, or that one would lose its credentials as
    // well.
    if (stored == ServerCredentials())
        fixture.keyring->items.clear();
    const ServerConnection other = fixture.addSavedConnection(u"other"_s, SimFixture::tokenCredentials());
    // Set before start() so that the companion begins with notifications on and a known server id.
    // Otherwise the later checks could not tell forgotten values from ones that never existed.
    fixture.defaults->setValue(companionKey(original.id, u".notifications"_s), true);
    fixture.defaults->setValue(companionKey(original.id, u".serverID"_s), uuidText(QUuid::createUuid()));
    fixture.start();
    AppModel &model = *fixture.model;
    const ServerWorkspace *oldServer = model.servers().value(original.id);
    // Read before the save, which puts another workspace in place of this one. The shared pointer
    // below likewise keeps the old client alive, so that isClosed() can still be asked afterwards.
    const QUuid oldDevice = oldServer->companion()->deviceID();
    const std::shared_ptr<DashboardServer> oldClient = oldServer->client();
    QVERIFY(oldServer->companion()->notificationsEnabled());
    // Moves the selection away from the edited connection, so the checks after the save prove that
    // saving selects it again.
    model.selectConnection(other.id);

    ServerConnection edited = original;
    edited.name = u"after"_s;
    if (otherURL)
        edited.serverURL = fixture.sim.sim->baseUrl().toString() + u"/"_s;
    // The editor's client, which has signed in with what was entered.
    const auto client = DashboardServer::create(edited, saved);
    // Queued after start(), whose own credential reads would otherwise use up the failure. It now
    // hits the save's look at the old credentials.
    if (keyringUnreadable)
        fixture.keyring->failNext(Operation::read, KeychainError::authFailed);
    runTask(model.saveConnection(edited, saved, client, {AgentProfile(u"coder"_s, {}, {})}));
    // The profile list handed to the save fills the new workspace, so a bot is selected without
    // another request to the server.
    QCOMPARE(model.currentServer()->selectedWorkspace()->profile().id, u"coder"_s);

    // The connection, its credentials and a workspace around the signed-in client.
    ServerWorkspace *server = model.currentServer();
    QVERIFY(server);
    QCOMPARE(server->client(), client);
    QCOMPARE(server->connection(), edited);
    // The edited connection keeps its place at the front of the list and is not appended behind
    // the other one.
    QCOMPARE(model.connections().first(), edited);
    QCOMPARE(fixture.storedConnections().first(), edited);
    QCOMPARE(fixture.keyring->items.value(AppFixture::credentialItem(original.id)), saved.toJson().toJson());
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), uuidText(original.id));

    // Another account: notifications off, the companion's ids forgotten (a fresh device id).
    QCOMPARE(fixture.defaults->value(companionKey(original.id, u".notifications"_s)).toBool(), !accountChanges);
    // Forgetting the ids goes together with switching notifications off: both happen when the
    // account changes and neither happens otherwise.
    QCOMPARE(fixture.defaults->contains(companionKey(original.id, u".serverID"_s)), !accountChanges);
    QCOMPARE(server->companion()->deviceID() != oldDevice, accountChanges);
    // The old client is closed even if the account stays the same, because the new workspace uses
    // the editor's client, which therefore has to stay open.
    QVERIFY(oldClient->isClosed());
    QVERIFY(!client->isClosed());
}

void AppModelTest::saveFailures()
{
    AppFixture fixture;
    const ServerConnection original = fixture.addSavedConnection(u"before"_s, SimFixture::tokenCredentials());
    fixture.start();
    AppModel &model = *fixture.model;
    ServerWorkspace *server = model.currentServer();
    // Drops the reads made by start-up, so the log holds only what the save does.
    fixture.keyring->calls.clear();

    // An unusable address fails before the keyring is touched.
    ServerConnection edited = original;
    // A query string makes the address unusable as a server's base address.
    edited.serverURL = fixture.sim.sim->baseUrl().toString() + u"?x=1"_s;
    const auto invalid = errorOf<VoderiError>(
        model.saveConnection(edited, SimFixture::passwordCredentials(), fixture.sim.server(), {}));
    QVERIFY(invalid && invalid->is(VoderiError::Kind::invalidURL));
    QVERIFY(fixture.keyring->calls.isEmpty());

    // The keyring refuses: nothing changes.
    edited = original;
    edited.name = u"after"_s;
    fixture.keyring->failNext(Operation::write, KeychainError::authFailed, u"The collection is locked."_s);
    // The warning has to be announced before the call that logs it, and the test fails if it never
    // appears. The number is the status logged for the failure queued above.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"status -25293"_s));
    const auto refused = errorOf<CredentialStoreError>(
        model.saveConnection(edited, SimFixture::tokenCredentials(), fixture.sim.server(), {}));
    QVERIFY(refused);
    // The keyring's text ends with a full stop, which is dropped so that it fits inside the
    // parentheses.
    QCOMPARE(refused->message(), u"Could not save your credentials in the keyring (The collection is locked)."_s);
    // Compares pointers: the very same workspace survives, not just an equal one.
    QCOMPARE(model.currentServer(), server);
    QCOMPARE(model.connections(), QList<ServerConnection>({original}));
    QCOMPARE(fixture.storedConnections(), QList<ServerConnection>({original}));
}

void AppModelTest::saveNewConnectionInPreview()
{
    AppFixture fixture;
    const ServerConnection saved = fixture.addSavedConnection(u"saved"_s, SimFixture::tokenCredentials());
    fixture.start();
    AppModel &model = *fixture.model;
    model.enterPreview();
    const QUuid token = model.navigationRequest();

    const ServerConnection added = fixture.sim.connection();
    // The save has to leave preview mode and load the real connections before it adds the new one.
    // Otherwise the stored list would hold the new connection without the earlier one, or the
    // sample server.
    runTask(model.saveConnection(added, SimFixture::tokenCredentials(), fixture.sim.server(), {}));
    QVERIFY(!model.isPreview());
    QCOMPARE(model.connections(), QList<ServerConnection>({saved, added}));
    QCOMPARE(model.selectedConnectionID(), added.id);
    QVERIFY(model.navigationRequest() != token);
    QCOMPARE(fixture.storedConnections(), model.connections());
    QCOMPARE(model.servers().size(), 2);
}

void AppModelTest::previewEnteredWhileSavingIsLeftAgain()
{
    AppFixture fixture;
    const ServerConnection saved = fixture.addSavedConnection(u"saved"_s, SimFixture::tokenCredentials());
    fixture.start();
    AppModel &model = *fixture.model;
    model.enterPreview();

    // The save leaves preview mode and waits for the saved connections; the user enters preview
    // mode again before they have loaded.
    bool enteredAgain = false;
    // The flag limits this to the first time preview mode is left. Without it, the save's second
    // exit would schedule yet another entry and the test would not end outside preview mode.
    const auto connection = QObject::connect(&model, &AppModel::isPreviewChanged, &model, [&] {
        if (!model.isPreview() && !enteredAgain) {
            enteredAgain = true;
            // The zero timer moves the call out of the signal handler and into the event loop,
            // which runs while the save waits for the connections.
            QTimer::singleShot(0, &model, [&] { model.enterPreview(); });
        }
    });
    const ServerConnection added = fixture.sim.connection();
    runTask(model.saveConnection(added, SimFixture::tokenCredentials(), fixture.sim.server(), {}));
    // The lambda refers to enteredAgain, which is destroyed before the fixture and its model, so
    // it must not be left connected.
    QObject::disconnect(connection);
    QVERIFY(enteredAgain);
    QVERIFY(!model.isPreview());
    QCOMPARE(model.connections(), QList<ServerConnection>({saved, added}));
    QCOMPARE(fixture.storedConnections(), QList<ServerConnection>({saved, added}));
    QCOMPARE(model.selectedConnectionID(), added.id);
}

void AppModelTest::deleteConnection()
{
    AppFixture fixture;
    const ServerConnection first = fixture.addSavedConnection(u"first"_s, SimFixture::tokenCredentials());
    const ServerConnection second = fixture.addSavedConnection(u"second"_s, SimFixture::tokenCredentials());
    const ServerConnection third = fixture.addSavedConnection(u"third"_s, SimFixture::tokenCredentials());
    // Selecting the middle one leaves a neighbour on either side, so the test can tell a fallback
    // to the first from one to the next.
    fixture.defaults->setValue(u"selectedConnection"_s, uuidText(second.id));
    fixture.start();
    AppModel &model = *fixture.model;
    const QUuid token = model.navigationRequest();
    const std::shared_ptr<DashboardServer> client = model.servers().value(second.id)->client();

    // Two quick confirmations run one removal.
    StartedTask<void> once(model.deleteConnection(second.id, CancellationToken()));
    StartedTask<void> twice(model.deleteConnection(second.id, CancellationToken()));
    // Both tasks are started before either is waited for, so the second request arrives while the
    // first may still be running. Both have to finish, though only one removal reaches the
    // keyring.
    once.result();
    twice.result();
    QCOMPARE(fixture.keyring->calls.filter(u"remove"_s), QStringList({u"remove "_s + uuidText(second.id)}));
    QVERIFY(client->isClosed());
    QCOMPARE(model.connections(), QList<ServerConnection>({first, third}));
    QCOMPARE(fixture.storedConnections(), model.connections());
    QVERIFY(!model.servers().contains(second.id));
    QCOMPARE(model.selectedConnectionID(), first.id); // the first remaining, not stored
    // The fallback is not a choice by the user, so it asks for no navigation.
    QCOMPARE(model.navigationRequest(), token);
    // The defaults go on naming the deleted connection. The next start treats that as a stale
    // selection and falls back to the first.
    QCOMPARE(fixture.defaults->value(u"selectedConnection"_s).toString(), uuidText(second.id));

    runTask(model.deleteConnection(third.id, CancellationToken()));
    QCOMPARE(model.selectedConnectionID(), first.id);

    // An id without a workspace or a connection still clears its keyring item and stores the list.
    const QUuid unknown = QUuid::createUuid();
    // With the key gone, finding the list again afterwards proves that this deletion wrote it,
    // although no connection was removed.
    fixture.defaults->remove(u"connections"_s);
    runTask(model.deleteConnection(unknown, CancellationToken()));
    QVERIFY(fixture.keyring->calls.contains(u"remove "_s + uuidText(unknown)));
    QCOMPARE(fixture.storedConnections(), QList<ServerConnection>({first}));

    runTask(model.deleteConnection(first.id, CancellationToken()));
    QVERIFY(!model.selectedConnectionID());
    QVERIFY(!model.currentServer());
}

// Follows one failed removal over three starts on the same defaults and keyring: it is recorded,
// fails again and finally succeeds.
void AppModelTest::deletionFailures()
{
    AppFixture fixture;
    const ServerConnection removed = fixture.addSavedConnection(u"removed"_s, SimFixture::tokenCredentials());
    const ServerConnection kept = fixture.addSavedConnection(u"kept"_s, SimFixture::tokenCredentials());
    fixture.start();
    AppModel &model = *fixture.model;

    // The keyring cannot delete the item: the connection goes all the same, the user hears why the
    // credentials stay, and their deletion waits for the next start.
    fixture.keyring->failNext(Operation::remove, KeychainError::authFailed, u"The collection is locked."_s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"status -25293"_s));
    // This overload takes the id as text and gives the test no task to wait for, so the reported
    // error is awaited instead.
    model.deleteConnection(uuidText(removed.id));
    QVERIFY(spinUntil([&] { return model.storageError().has_value(); }));
    QCOMPARE(model.storageError(),
        std::optional(u"The server was removed, but its credentials could not be deleted from the keyring (The "
                      u"collection is locked). Vellastrom will try again the next time it starts."_s));
    QCOMPARE(model.connections(), QList<ServerConnection>({kept}));
    QCOMPARE(fixture.storedConnections(), QList<ServerConnection>({kept}));
    QVERIFY(!model.servers().contains(removed.id));
    QVERIFY(fixture.keyring->items.contains(AppFixture::credentialItem(removed.id)));
    const QString pendingKey = u"credentials.pendingDeletions"_s;
    // The id is all that is left to find the keyring item by, as the connection itself has gone
    // from the stored list.
    QCOMPARE(fixture.defaults->value(pendingKey).toStringList(), QStringList({uuidText(removed.id)}));

    // The next start still cannot: the deletion stays pending. The saved connection keeps its item.
    fixture.keyring->failNext(Operation::remove, KeychainError::notAvailable);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"status -25291"_s));
    fixture.start();
    QVERIFY(spinUntil([&] { return fixture.keyring->calls.endsWith(u"remove "_s + uuidText(removed.id)); }));
    // The call is logged before the model has necessarily dealt with its failure. Running the
    // pending events first makes sure that a wrongly cleared entry would be seen.
    drainEvents();
    QCOMPARE(fixture.defaults->value(pendingKey).toStringList(), QStringList({uuidText(removed.id)}));

    // The start after that deletes the credentials and forgets the deletion.
    fixture.start();
    // The key is removed altogether once the list is empty, which also serves as the sign that the
    // deletion is done.
    QVERIFY(spinUntil([&] { return !fixture.defaults->contains(pendingKey); }));
    QVERIFY(!fixture.keyring->items.contains(AppFixture::credentialItem(removed.id)));
    // The retry deletes just the recorded ids and leaves the credentials of saved connections
    // alone.
    QVERIFY(fixture.keyring->items.contains(AppFixture::credentialItem(kept.id)));
    QCOMPARE(fixture.model->connections(), QList<ServerConnection>({kept}));
}

void AppModelTest::preview()
{
    AppFixture fixture;
    const ServerConnection saved = fixture.addSavedConnection(u"saved"_s, SimFixture::tokenCredentials());
    fixture.addSavedConnection(u"other"_s, SimFixture::tokenCredentials());
    fixture.defaults->setValue(u"selectedConnection"_s, uuidText(saved.id));
    fixture.start();
    AppModel &model = *fixture.model;
    const QStringList keys = fixture.defaults->keys();
    QVariantMap stored;
    // Copies every stored value, and the keyring's items below, so that the end of the test can
    // show that preview mode changed none of them.
    for (const QString &key : keys)
        stored.insert(key, fixture.defaults->value(key));
    const auto items = fixture.keyring->items;
    const QUuid token = model.navigationRequest();

    model.enterPreview();
    QVERIFY(model.isPreview());
    QCOMPARE(model.connections().size(), 1);
    QCOMPARE(model.connections().first().name, u"Preview server"_s);
    QVERIFY(model.connections().first().serverURL.startsWith(u"https://"_s));
    ServerWorkspace *server = model.currentServer();
    QVERIFY(server && server->isPreview());
    // Entering preview mode swaps the connections but asks for no navigation.
    QCOMPARE(model.navigationRequest(), token);
    QCOMPARE(model.selectedProfile()->name, u"Personal"_s);

    // What the user does in preview mode lives in the sample objects only.
    model.selectConnection(server->connection().id);
    model.selectProfile(u"developer"_s);
    AgentWorkspace *developer = server->workspace(u"developer"_s);
    QCOMPARE(developer->sessions().size(), 3);
    // Counted from the second session to the first, the difference is positive, so the list runs
    // from newest to oldest. Comparing the two keeps the check independent of the current time.
    QCOMPARE(developer->sessions().at(1).updatedAt.secsTo(developer->sessions().at(0).updatedAt), 4000);
    runTask(developer->deleteSession(developer->sessions().first()));
    // Deleting the sample server goes through the same call as a real one, so it has to be kept
    // from the keyring and the stored list.
    runTask(model.deleteConnection(server->connection().id, CancellationToken()));
    QVERIFY(model.connections().isEmpty());

    // Entering again brings the sample server back after its deletion, so the exit below starts
    // from a filled preview.
    model.enterPreview();
    model.exitPreview();
    QVERIFY(!model.isPreview());
    // Leaving preview mode returns before the saved connections are back, so loaded() has to be
    // awaited before they are read.
    QVERIFY(model.isLoadingConnections());
    runTask(model.loaded());
    QCOMPARE(model.connections().size(), 2);
    QCOMPARE(model.selectedConnectionID(), saved.id);
    QVERIFY(!model.currentServer()->isPreview());
    // The equal number of keys shows that none was added, and the loop shows that each earlier one
    // keeps its value.
    QCOMPARE(fixture.defaults->keys().size(), keys.size());
    for (const QString &key : keys)
        QCOMPARE(fixture.defaults->value(key), stored.value(key));
    QCOMPARE(fixture.keyring->items, items);
    // Only writes and removals are ruled out. Reads are expected, because start-up and the return
    // from preview mode both load credentials.
    QVERIFY(fixture.keyring->calls.filter(u"write"_s).isEmpty());
    QVERIFY(fixture.keyring->calls.filter(u"remove"_s).isEmpty());
}

// Runs the tests with a QCoreApplication, which gives timers and tasks an event loop without
// needing a display.
QTEST_GUILESS_MAIN(AppModelTest)
#include "tst_appmodel.moc"
