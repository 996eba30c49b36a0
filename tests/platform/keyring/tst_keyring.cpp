#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "errors/KeychainError.h"
#include "keyring/SecretServiceItems.h"
#include "keyring/SecretServiceKeyring.h"
#include "text/UuidText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString secretsName = u"org.freedesktop.secrets"_s;
const QString secretsPath = u"/org/freedesktop/secrets"_s;
const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;

const QString credentialService = u"co.brisvel.Corvanel.api-keys"_s;
const QString credentialAccount = u"6A3B2F10-0C5E-4E43-9C55-3D1D2E1F0A11"_s;

// What a failed operation threw: the keyring layer's status and the keyring's words.
QString failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const KeychainError &error) {
        return u"%1 %2"_s.arg(error.status().value_or(0)).arg(error.detail()).trimmed();
    }
    return u"ok"_s;
}

// gnome-keyring may name the generic schema of an item that was stored without one.
SecretAttributes withoutGenericSchema(SecretAttributes attributes)
{
    if (attributes.value(u"xdg:schema"_s) == u"org.freedesktop.Secret.Generic"_s)
        attributes.remove(u"xdg:schema"_s);
    return attributes;
}

QDBusMessage callKeyring(
    const QString &path, const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(secretsName, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The labels of the items with these attributes, as the keyring shows them.
QStringList labelsOf(const SecretAttributes &attributes)
{
    const QDBusMessage found
        = callKeyring(secretsPath, serviceInterface, u"SearchItems"_s, {QVariant::fromValue(attributes)});
    QStringList labels;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(0));
    for (const QDBusObjectPath &path : paths) {
        const QDBusMessage label = callKeyring(path.path(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
            {u"org.freedesktop.Secret.Item"_s, u"Label"_s});
        labels.append(qdbus_cast<QDBusVariant>(label.arguments().value(0)).variant().toString());
    }
    return labels;
}

// Locks the default collection. Nothing on the test's bus can show the prompt that unlocking it
// takes, so it stays locked: the keyring answers every such prompt as dismissed.
bool lockDefaultCollection()
{
    const QDBusMessage collection = callKeyring(secretsPath, serviceInterface, u"ReadAlias"_s, {u"default"_s});
    if (collection.type() != QDBusMessage::ReplyMessage)
        return false;
    const auto path = qdbus_cast<QDBusObjectPath>(collection.arguments().value(0));
    const QDBusMessage locked
        = callKeyring(secretsPath, serviceInterface, u"Lock"_s, {QVariant::fromValue(QList<QDBusObjectPath>{path})});
    return locked.type() == QDBusMessage::ReplyMessage;
}

} // namespace

// The keyring layer against a real gnome-keyring on the test's own session bus. Its keyring starts
// with items that earlier versions stored (earlier-items.keyring): credentials of a connection and
// of a queued device removal, through QtKeychain, and a push key and the relay's device key,
// through a Secret Service client of their own.
class KeyringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void storesSearchesReplacesAndRemovesItems();
    void keepsSecretsByAccount();
    void readsItemsOfEarlierVersions_data();
    void readsItemsOfEarlierVersions();
    void replacesCredentialsOfEarlierVersionsInPlace();
    // These two come last: the collection stays locked, then the keyring stops.
    void failsOnALockedCollection_data();
    void failsOnALockedCollection();
    void failsWithoutASecretService_data();
    void failsWithoutASecretService();

private:
    void failureTable();
    void checkFailure(const std::shared_ptr<SecretItems> &items);

    PrivateSessionBus m_bus;
};

void KeyringTest::initTestCase()
{
    qDBusRegisterMetaType<SecretAttributes>();
    QVERIFY(m_bus.start(QStringLiteral(EARLIER_ITEMS_KEYRING)));
}

void KeyringTest::storesSearchesReplacesAndRemovesItems()
{
    SecretServiceItems items;
    const QString run = newUuidText();
    const SecretAttributes first{{u"service"_s, u"tests.items"_s}, {u"run"_s, run}, {u"account"_s, u"first"_s}};
    const SecretAttributes second{{u"service"_s, u"tests.items"_s}, {u"run"_s, run}, {u"account"_s, u"second"_s}};
    const QByteArray key("key\0\xff\n", 6);
    runTask(items.create(u"First"_s, first, key, false));
    runTask(items.create(u"Second"_s, second, "two"_ba, false));

    // Found by some of their attributes or by all, with exactly the attributes they were given.
    QCOMPARE(runTask(items.search({{u"run"_s, run}})).size(), 2);
    const QList<SecretItem> found = runTask(items.search(first));
    QCOMPARE(found.size(), 1);
    QCOMPARE(withoutGenericSchema(found.first().attributes), first);
    QCOMPARE(found.first().secret, key);
    QCOMPARE(labelsOf(first), QStringList{u"First"_s});

    // Without replacing, the same attributes again are a duplicate; replacing takes its place.
    QCOMPARE(failureOf([&] { runTask(items.create(u"First"_s, first, "other"_ba, false)); }), u"-25299"_s);
    runTask(items.create(u"First again"_s, first, "replaced"_ba, true));
    const QList<SecretItem> replaced = runTask(items.search(first));
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(replaced.first().secret, "replaced"_ba);
    QCOMPARE(labelsOf(first), QStringList{u"First again"_s});

    // Removing takes every item with the attributes; none left is an item not found.
    runTask(items.remove({{u"run"_s, run}}));
    QVERIFY(runTask(items.search({{u"run"_s, run}})).isEmpty());
    QCOMPARE(failureOf([&] { runTask(items.remove({{u"run"_s, run}})); }), u"-25300"_s);
}

void KeyringTest::keepsSecretsByAccount()
{
    const auto items = std::make_shared<SecretServiceItems>();
    SecretServiceKeyring keyring(items);
    const QString service = u"tests.accounts."_s + newUuidText();
    const QByteArray key("key\0\xff\n", 6);
    QCOMPARE(failureOf([&] { runTask(keyring.read(service, u"ann"_s)); }), u"-25300"_s);

    runTask(keyring.write(service, u"ann"_s, key));
    runTask(keyring.write(service, u"bob"_s, "bob's"_ba));
    QCOMPARE(runTask(keyring.read(service, u"ann"_s)), key);
    runTask(keyring.write(service, u"ann"_s, "new"_ba));
    QCOMPARE(runTask(keyring.read(service, u"ann"_s)), "new"_ba);

    // One item, laid out as earlier versions laid it out, so that they read it too.
    const SecretAttributes ann{{u"server"_s, service}, {u"user"_s, u"ann"_s}};
    const QList<SecretItem> stored = runTask(items->search(ann));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().attributes,
        (SecretAttributes{{u"server"_s, service}, {u"user"_s, u"ann"_s}, {u"type"_s, u"base64"_s},
            {u"xdg:schema"_s, u"org.qt.keychain"_s}}));
    QCOMPARE(stored.first().secret, "new"_ba.toBase64());
    QCOMPARE(labelsOf(ann), QStringList{service});

    runTask(keyring.remove(service, u"ann"_s));
    QCOMPARE(failureOf([&] { runTask(keyring.read(service, u"ann"_s)); }), u"-25300"_s);
    QCOMPARE(runTask(keyring.read(service, u"bob"_s)), "bob's"_ba);
    // An account without an item is removed already.
    runTask(keyring.remove(service, u"ann"_s));
}

void KeyringTest::readsItemsOfEarlierVersions_data()
{
    QTest::addColumn<SecretAttributes>("query");
    QTest::addColumn<SecretAttributes>("attributes");
    QTest::addColumn<QByteArray>("secret");
    // The keyring layer's own fields hold server and user (a service and an account).
    const SecretAttributes credentials{{u"server"_s, credentialService}, {u"user"_s, credentialAccount}};
    QTest::newRow("credentials of a connection")
        << credentials << SecretAttributes()
        << R"({"method":"token","password":"","token":"tok-fixture","username":"ann"})"_ba;
    QTest::newRow("credentials of a queued device removal")
        << SecretAttributes{{u"server"_s, u"co.brisvel.Corvanel.device-removals"_s},
               {u"user"_s, u"0F1E2D3C-4B5A-4968-8776-655443322110"_s}}
        << SecretAttributes() << R"({"method":"password","password":"pw","token":"","username":"bob"})"_ba;
    // gnome-keyring names the schema of an item stored without one when it reads its file.
    const QString generic = u"org.freedesktop.Secret.Generic"_s;
    const SecretAttributes pushKey{{u"service"_s, u"co.brisvel.Corvanel.encrypted-push-v2"_s},
        {u"access-group"_s, u"co.brisvel.Corvanel.push"_s}, {u"account"_s, QString(64, u'a')},
        {u"xdg:schema"_s, generic}};
    QTest::newRow("push key, by its group")
        << SecretAttributes{{u"service"_s, u"co.brisvel.Corvanel.encrypted-push-v2"_s},
               {u"access-group"_s, u"co.brisvel.Corvanel.push"_s}}
        << pushKey << QByteArray("identity\0\xff", 10);
    const SecretAttributes relayKey{
        {u"service"_s, u"co.brisvel.Corvanel.relay-device-v1"_s}, {u"account"_s, u"owner"_s}};
    SecretAttributes relayKeyItem = relayKey;
    relayKeyItem.insert(u"xdg:schema"_s, generic);
    QTest::newRow("relay device key") << relayKey << relayKeyItem << "relay-key"_ba;
}

void KeyringTest::readsItemsOfEarlierVersions()
{
    QFETCH(SecretAttributes, query);
    QFETCH(SecretAttributes, attributes);
    QFETCH(QByteArray, secret);
    const auto items = std::make_shared<SecretServiceItems>();
    if (attributes.isEmpty()) {
        const QString service = query.value(u"server"_s);
        QCOMPARE(runTask(SecretServiceKeyring(items).read(service, query.value(u"user"_s))), secret);
        return;
    }
    const QList<SecretItem> found = runTask(items->search(query));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().attributes, attributes);
    QCOMPARE(found.first().secret, secret);
}

void KeyringTest::replacesCredentialsOfEarlierVersionsInPlace()
{
    const auto items = std::make_shared<SecretServiceItems>();
    SecretServiceKeyring keyring(items);
    const QByteArray credentials = R"({"method":"token","password":"","token":"tok-2","username":"ann"})"_ba;
    runTask(keyring.write(credentialService, credentialAccount, credentials));
    QCOMPARE(runTask(items->search({{u"server"_s, credentialService}, {u"user"_s, credentialAccount}})).size(), 1);
    QCOMPARE(runTask(keyring.read(credentialService, credentialAccount)), credentials);
}

// Each operation of both layers on the credentials item of earlier versions, with (a pattern of)
// what it throws.
void KeyringTest::failureTable()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure");
}

void KeyringTest::checkFailure(const std::shared_ptr<SecretItems> &items)
{
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    SecretServiceKeyring keyring(items);
    const SecretAttributes credentials{{u"server"_s, credentialService}, {u"user"_s, credentialAccount}};
    const std::map<QString, std::function<void()>> operations{
        {u"search"_s, [&] { runTask(items->search(credentials)); }},
        {u"create"_s,
            [&] {
                runTask(items->create(u"tests"_s, {{u"tests"_s, newUuidText()}}, "x"_ba, false));
            }},
        {u"remove"_s, [&] { runTask(items->remove(credentials)); }},
        {u"read"_s, [&] { runTask(keyring.read(credentialService, credentialAccount)); }},
        {u"write"_s, [&] { runTask(keyring.write(credentialService, credentialAccount, "x"_ba)); }},
        {u"remove account"_s, [&] { runTask(keyring.remove(credentialService, credentialAccount)); }},
    };
    const QString actual = failureOf(operations.at(operation));
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(failure)).match(actual).hasMatch(), qPrintable(actual));
}

void KeyringTest::failsWithoutASecretService_data()
{
    failureTable();
    // The bus's own words, as the keyring's: the name, or the unique name of its owner while
    // libsecret has not yet heard that the owner is gone.
    const QString noService = u"-25291 The name (org\\.freedesktop\\.secrets|:[0-9.]+) was not provided by any "
                              u"\\.service files"_s;
    for (const QString &operation : {u"search"_s, u"create"_s, u"remove"_s, u"read"_s, u"write"_s, u"remove account"_s})
        QTest::newRow(qPrintable(operation)) << operation << noService;
}

void KeyringTest::failsWithoutASecretService()
{
    m_bus.stopKeyring();
    checkFailure(std::make_shared<SecretServiceItems>());
}

void KeyringTest::failsOnALockedCollection_data()
{
    failureTable();
    // Reading needs the prompt that unlocks, which is dismissed; storing and deleting are refused
    // in the keyring's words.
    QTest::newRow("search") << u"search"_s << u"-128"_s;
    QTest::newRow("create") << u"create"_s << u"-25293 Cannot create an item in a locked collection"_s;
    QTest::newRow("remove") << u"remove"_s << u"-25293 Cannot delete a locked item"_s;
    QTest::newRow("read") << u"read"_s << u"-128"_s;
    QTest::newRow("write") << u"write"_s << u"-25293 Cannot create an item in a locked collection"_s;
    QTest::newRow("remove account") << u"remove account"_s << u"-25293 Cannot delete a locked item"_s;
}

void KeyringTest::failsOnALockedCollection()
{
    static const bool locked = lockDefaultCollection();
    QVERIFY(locked);
    checkFailure(std::make_shared<SecretServiceItems>());
}

QTEST_GUILESS_MAIN(KeyringTest)
#include "tst_keyring.moc"
