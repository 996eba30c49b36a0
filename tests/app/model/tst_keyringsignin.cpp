// Signing in to a saved server while the keyring cannot give its credentials, against a real
// gnome-keyring on the test's own session bus: the sign-in says why in the keyring's terms and
// sends nothing, the connection editor offers no empty fields to save over what the keyring
// holds, and Retry reads the keyring again once it can be read.
#include "PrivateSessionBus.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "TestClock.h"

#include "defaults/MemoryUserDefaults.h"
#include "keyring/SecretServiceItems.h"
#include "keyring/SecretServiceKeyring.h"
#include "model/AppModel.h"
#include "model/ConnectionEditor.h"
#include "model/ServerWorkspace.h"
#include "support/DataFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString stillLocked = u"The keyring stayed locked: its unlock prompt was dismissed or could not be shown. "
                            u"Unlock the keyring, then click Retry to read this server’s credentials."_s;
const QString noKeyring = u"No keyring answers, so this server’s credentials could not be read. Install and start a "
                          u"keyring such as GNOME Keyring or KWallet, then click Retry."_s;

} // namespace

class KeyringSignInTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void aLockedKeyringSaysSoUntilRetryReadsItUnlocked();
    // Last: the keyring stops for good.
    void withoutAKeyringTheSignInSaysToInstallOne();

private:
    // The application model on the simulator's saved connection, its credentials in the keyring.
    void start();
    int signIns() const;

    PrivateSessionBus m_bus;
    QTemporaryDir m_data;
    SimFixture m_sim;
    std::shared_ptr<MemoryUserDefaults> m_defaults;
    std::unique_ptr<AppModel> m_model;
    ServerConnection m_connection;
};

void KeyringSignInTest::initTestCase()
{
    QVERIFY(m_bus.start());
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    m_connection = m_sim.connection();
    m_connection.name = u"sim"_s;
    const CredentialStore store(std::make_shared<SecretServiceKeyring>(std::make_shared<SecretServiceItems>()));
    runTask(store.save(SimFixture::tokenCredentials(), m_connection.id));
}

void KeyringSignInTest::cleanup()
{
    m_model.reset();
    drainEvents();
    DataFile::waitForAllWrites();
}

void KeyringSignInTest::start()
{
    m_defaults = std::make_shared<MemoryUserDefaults>();
    m_defaults->setValue(u"connections"_s, JSONValue(JSONArray{m_connection.toJson()}).toJson());
    m_model = std::make_unique<AppModel>(m_defaults,
        CredentialStore(std::make_shared<SecretServiceKeyring>(std::make_shared<SecretServiceItems>())),
        std::make_shared<TestClock>());
    QVERIFY(spinUntil([&] { return !m_model->isLoadingConnections(); }));
    QVERIFY(m_model->currentServer());
}

int KeyringSignInTest::signIns() const
{
    return m_sim.sim->requestCount("GET", "/api/auth/me") + m_sim.sim->requestCount("GET", "/api/profiles");
}

void KeyringSignInTest::aLockedKeyringSaysSoUntilRetryReadsItUnlocked()
{
    QVERIFY(m_bus.lockKeyring());
    start();
    ServerWorkspace *server = m_model->currentServer();

    // The first sign-in tells what the start-up read met, and asks the server nothing.
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->error(), stillLocked);
    QCOMPARE(signIns(), 0);
    // Retry reads the keyring again; still locked, it says so again.
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->error(), stillLocked);
    QCOMPARE(signIns(), 0);

    // The connection editor offers nothing to save over the credentials the keyring keeps.
    ConnectionEditor editor;
    runTask(editor.begin(m_model.get(), m_connection));
    QVERIFY(editor.credentialsUnreadable());
    QCOMPARE(editor.error(), stillLocked);
    editor.setMethod(ServerCredentials::Method::token);
    editor.setToken(u"typed over"_s);
    QVERIFY(!editor.canSignIn());
    QVERIFY(!runTask(editor.signInAndSave(CancellationToken())));
    QCOMPARE(signIns(), 0);

    // Once the keyring is unlocked, Retry signs in with what it holds.
    QVERIFY(m_bus.unlockKeyring());
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->error(), std::nullopt);
    QVERIFY(!server->profiles().isEmpty());
    QVERIFY(signIns() > 0);
    runTask(editor.readCredentials());
    QVERIFY(!editor.credentialsUnreadable());
    QCOMPARE(editor.error(), std::nullopt);
    QCOMPARE(editor.credentials(), SimFixture::tokenCredentials());
    QVERIFY(editor.canSignIn());
}

void KeyringSignInTest::withoutAKeyringTheSignInSaysToInstallOne()
{
    m_bus.stopKeyring();
    start();
    const int before = signIns();
    ServerWorkspace *server = m_model->currentServer();
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->error(), noKeyring);
    runTask(server->refreshProfiles(false, CancellationToken()));
    QCOMPARE(server->error(), noKeyring);
    QCOMPARE(signIns(), before);
    ConnectionEditor editor;
    runTask(editor.begin(m_model.get(), m_connection));
    QCOMPARE(editor.error(), noKeyring);
    QVERIFY(!editor.canSignIn());
}

QTEST_GUILESS_MAIN(KeyringSignInTest)
#include "tst_keyringsignin.moc"
