/*
 * Runs PushIdentityStore against the keyring of a private session bus, with pushes built by a
 * PushTestSender. Before each test the store gets a fresh access group and a CountingItems around
 * SecretServiceItems, so tests share one keyring but not their items. The store's coroutines are
 * run to their end with runTask, and failureOf turns what they throw into a short string that
 * compares like a value. The search counter tells whether a refusal came before the keyring was
 * asked. The last slot stops the keyring for good, so new tests belong above it.
 */
#include "PrivateSessionBus.h"
#include "PushTestSender.h"
#include "RunTask.h"

#include "identity/PushIdentityStore.h"
#include "identity/PushKeyringSettings.h"

#include "companion/PushEncryptionError.h"
#include "errors/KeychainError.h"
#include "keyring/SecretServiceItems.h"
#include "text/UuidText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using PushTestTarget::deviceID;
using PushTestTarget::serverID;

// The keyring items the store reads, seen from outside it, with the searches it makes.
class CountingItems : public SecretItems
{
public:
    explicit CountingItems(std::shared_ptr<SecretItems> keyring)
        : m_keyring(std::move(keyring))
    { }

    QCoro::Task<QList<SecretItem>> search(SecretAttributes attributes, CancellationToken token) override
    {
        // Counted before the wait, so a search that then fails still counts.
        ++searches;
        co_return co_await m_keyring->search(std::move(attributes), token);
    }
    // Creating and removing pass straight through uncounted: a count of zero speaks of searches
    // alone.
    QCoro::Task<void> create(
        QString label, SecretAttributes attributes, QByteArray secret, bool replace, CancellationToken token) override
    {
        co_await m_keyring->create(std::move(label), std::move(attributes), std::move(secret), replace, token);
    }
    QCoro::Task<void> remove(SecretAttributes attributes, CancellationToken token) override
    {
        co_await m_keyring->remove(std::move(attributes), token);
    }

    // Grows as long as the object lives. A test that has already used the store takes a snapshot
    // and compares the difference.
    int searches = 0;

private:
    std::shared_ptr<SecretItems> m_keyring;
};

// Runs the operation and names how it ended, "ok" when nothing was thrown. A keychain failure
// carries its status, so a missing item gives "keychain -25300". The "other: " prefix keeps a
// different Error from passing for an expected outcome.
QString failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const PushEncryptionError &error) {
        switch (error.kind()) {
        case PushEncryptionError::Kind::keychain:
            return u"keychain %1"_s.arg(error.status());
        case PushEncryptionError::Kind::invalidNotification:
            return u"invalidNotification"_s;
        case PushEncryptionError::Kind::identityChanged:
            return u"identityChanged"_s;
        }
    } catch (const Error &error) {
        return u"other: "_s + error.message();
    }
    return u"ok"_s;
}

} // namespace

// QTest calls initTestCase once, init before each test function and again for each data row, and
// the tests in the order declared here. A slot ending in _data fills the rows of the test whose
// name it extends.
class PushIdentityStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void createsReusesAndRemovesIdentities();
    void aChangedCompanionKeepsTheStoredIdentity_data();
    void aChangedCompanionKeepsTheStoredIdentity();
    void refusesCompanionsWithoutTheScheme();
    void opensPushesByKeyID();
    void boundsTheEnvelopeBeforeDecoding_data();
    void boundsTheEnvelopeBeforeDecoding();
    void anUnreadableItemBlocksNoServer();
    void recordsTheOutcome();
    void refusesAnUnusableAccessGroup_data();
    void refusesAnUnusableAccessGroup();
    // Last: it stops the keyring.
    void failsWithTheKeyringErrorWithoutAKeyring();

private:
    CompanionCapabilities capabilities() const;
    JSONValue push(const PushDecryptionIdentity &identity, qsizetype envelopeSize = 0) const;

    // Started once for all tests, so items of earlier tests are still in the keyring when later
    // ones run.
    PrivateSessionBus m_bus;
    // One sender throughout: the signing key in capabilities() must be the one that signs the
    // pushes, and a new PushTestSender has a different key.
    PushTestSender m_sender;
    // Shared with the store, so that a test can read the count while the store uses the items.
    std::shared_ptr<CountingItems> m_items;
    // Optional because it can be built only once init() has made the group.
    std::optional<PushIdentityStore> m_store;
    QString m_group;
};

// When this fails, QTest runs none of the tests, as none could reach a keyring.
void PushIdentityStoreTest::initTestCase()
{
    QVERIFY(m_bus.start());
}

void PushIdentityStoreTest::init()
{
    // A group per test: what one test stores, the next one does not see.
    m_group = newUuidText() + u".push"_s;
    // A new wrapper also sets the search count back to zero, which the tests that expect no search
    // at all rely on.
    m_items = std::make_shared<CountingItems>(std::make_shared<SecretServiceItems>());
    m_store.emplace(m_items, m_group);
}

// Gives a separate copy on each call, so a test can change one field and leave the next caller's
// capabilities alone.
CompanionCapabilities PushIdentityStoreTest::capabilities() const
{
    return m_sender.capabilities(u"account-1"_s);
}

// A push for the identity; with a size, the envelope is padded (with a member the reader ignores)
// to serialise to exactly that many bytes.
JSONValue PushIdentityStoreTest::push(const PushDecryptionIdentity &identity, qsizetype envelopeSize) const
{
    const JSONValue userInfo
        = m_sender.userInfo(identity, PushTestTarget::destination(), PushNotificationPreview{u"Hi"_s, u"Body"_s});
    if (envelopeSize == 0)
        return userInfo;
    JSONObject envelope = userInfo[u"vellastrom_encrypted"].object();
    // Inserted empty before measuring, so that the size already includes the member's name, quotes
    // and comma; each x then adds exactly one byte. If the envelope measured 1,000 bytes here, a
    // target of 3,599 would take 2,599 letters. The target must not be below the measured size,
    // since padding can only add.
    envelope.insert(u"padding"_s, QString());
    const qsizetype unpadded = JSONValue(envelope).toJson().size();
    envelope.insert(u"padding"_s, QString(envelopeSize - unpadded, u'x'));
    return JSONObject{{u"vellastrom_encrypted"_s, envelope}};
}

void PushIdentityStoreTest::createsReusesAndRemovesIdentities()
{
    const QUuid connection = QUuid::createUuid();
    const QUuid otherConnection = QUuid::createUuid();
    const PushDecryptionIdentity created = runTask(m_store->identity(capabilities(), connection, deviceID));
    QCOMPARE(created.serverID(), serverID);
    QCOMPARE(created.deviceID(), deviceID);
    QCOMPARE(created.signingKey(), m_sender.signingPublicKey());
    // The length openNotification insists on; boundsTheEnvelopeBeforeDecoding tries 63 and 65.
    QCOMPARE(created.keyID().size(), 64);

    // The same connection gets the stored identity back; another gets its own.
    QCOMPARE(runTask(m_store->identity(capabilities(), connection, deviceID)).keyID(), created.keyID());
    const PushDecryptionIdentity other = runTask(m_store->identity(capabilities(), otherConnection, deviceID));
    QVERIFY(other.keyID() != created.keyID());
    const PushIdentityStore::Records stored = runTask(m_store->records());
    QCOMPARE(stored.records.size(), 2);
    QVERIFY(stored.unreadable.isEmpty());

    // Removing one connection's identities leaves the other's; the next call makes a fresh key.
    runTask(m_store->removeIdentities(connection));
    const PushIdentityStore::Records left = runTask(m_store->records());
    QCOMPARE(left.records.size(), 1);
    QCOMPARE(left.records.first().connectionID, otherConnection);
    // The identity object in memory can still address a push, but the stored item is gone, so the
    // lookup by key id ends in the item-not-found status.
    QCOMPARE(failureOf([&] { runTask(m_store->openNotification(push(created))); }), u"keychain -25300"_s);
    const PushDecryptionIdentity fresh = runTask(m_store->identity(capabilities(), connection, deviceID));
    QVERIFY(fresh.keyID() != created.keyID());
    // Removing a connection without identities is no failure.
    runTask(m_store->removeIdentities(QUuid::createUuid()));
}

void PushIdentityStoreTest::aChangedCompanionKeepsTheStoredIdentity_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("account") << u"account"_s;
    QTest::newRow("server") << u"server"_s;
    QTest::newRow("device") << u"device"_s;
    QTest::newRow("signing key") << u"signingKey"_s;
}

// Asks twice for the same connection, the second time with one thing changed. The signing key row
// takes its key from a second sender.
void PushIdentityStoreTest::aChangedCompanionKeepsTheStoredIdentity()
{
    QFETCH(QString, change);
    const QUuid connection = QUuid::createUuid();
    runTask(m_store->identity(capabilities(), connection, deviceID));
    CompanionCapabilities changed = capabilities();
    // The device is an argument of its own, so its row changes this variable while the other rows
    // change the capabilities.
    QUuid device = deviceID;
    if (change == u"account"_s)
        changed.accountID = u"account-2"_s;
    else if (change == u"server"_s)
        changed.serverID = QUuid::createUuid();
    else if (change == u"device"_s)
        device = QUuid::createUuid();
    else
        changed.pushSigningKey = PushTestSender().signingPublicKey();
    QCOMPARE(failureOf([&] { runTask(m_store->identity(changed, connection, device)); }), u"identityChanged"_s);
    // Still one record: the refused call neither dropped the stored identity nor added a second.
    QCOMPARE(runTask(m_store->records()).records.size(), 1);
}

void PushIdentityStoreTest::refusesCompanionsWithoutTheScheme()
{
    // Each copy has one thing wrong: another scheme with the key in place, or the right scheme
    // without a key.
    CompanionCapabilities otherScheme = capabilities();
    otherScheme.pushEncryption = u"hpke-x25519-sha256-aes128gcm-ed25519-v1"_s;
    CompanionCapabilities noKey = capabilities();
    noKey.pushSigningKey.reset();
    for (const CompanionCapabilities &refused : {otherScheme, noKey}) {
        QCOMPARE(failureOf([&] { runTask(m_store->identity(refused, QUuid::createUuid(), deviceID)); }),
            u"invalidNotification"_s);
    }
    // The count is new for this test, so zero means both refusals came before the keyring was
    // searched.
    QCOMPARE(m_items->searches, 0);
}

void PushIdentityStoreTest::opensPushesByKeyID()
{
    // A push finds its identity by key id alone, whichever connection it belongs to.
    runTask(m_store->identity(capabilities(), QUuid::createUuid(), deviceID));
    // This second identity is the one the push is for. With the first also stored, the store has
    // to choose by key id and cannot just take the only item.
    const PushDecryptionIdentity identity = runTask(m_store->identity(capabilities(), QUuid::createUuid(), deviceID));
    const DecryptedPushNotification opened = runTask(m_store->openNotification(push(identity)));
    QCOMPARE(opened.destination.sessionID, u"s1"_s);
    QCOMPARE(opened.preview->title, u"Hi"_s);

    const int searches = m_items->searches;
    // No envelope, an envelope that is text, one without a key id, and a push that is no object:
    // none gives a key id to look up, so the search count must stay as it was.
    const QList<JSONValue> refused{JSONObject(), JSONObject{{u"vellastrom_encrypted"_s, u"text"_s}},
        JSONObject{{u"vellastrom_encrypted"_s, JSONObject{{u"version"_s, 2}}}}, JSONValue(u"not an object"_s)};
    for (const JSONValue &userInfo : refused)
        QCOMPARE(failureOf([&] { runTask(m_store->openNotification(userInfo)); }), u"invalidNotification"_s);
    QCOMPARE(m_items->searches, searches);
}

// The size limit lies between the first two rows: 3,599 bytes opens after one search, 3,600 is
// refused without any. A size of 0 means no padding, which leaves the key id as the only thing
// wrong in the last two rows.
void PushIdentityStoreTest::boundsTheEnvelopeBeforeDecoding_data()
{
    QTest::addColumn<qsizetype>("envelopeSize");
    QTest::addColumn<int>("keyIDLength");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("searches");
    QTest::newRow("3,599 bytes") << qsizetype(3599) << 64 << u"ok"_s << 1;
    QTest::newRow("3,600 bytes") << qsizetype(3600) << 64 << u"invalidNotification"_s << 0;
    QTest::newRow("key id of 63") << qsizetype(0) << 63 << u"invalidNotification"_s << 0;
    QTest::newRow("key id of 65") << qsizetype(0) << 65 << u"invalidNotification"_s << 0;
}

void PushIdentityStoreTest::boundsTheEnvelopeBeforeDecoding()
{
    QFETCH(qsizetype, envelopeSize);
    QFETCH(int, keyIDLength);
    QFETCH(QString, outcome);
    QFETCH(int, searches);
    const PushDecryptionIdentity identity = runTask(m_store->identity(capabilities(), QUuid::createUuid(), deviceID));
    JSONValue userInfo = push(identity, envelopeSize);
    if (keyIDLength != 64) {
        JSONObject envelope = userInfo[u"vellastrom_encrypted"].object();
        // Handles both lengths: for 63, left() cuts the last character and nothing is padded; for
        // 65, left() keeps all 64 and leftJustified() adds one '0'.
        envelope.insert(u"key_id"_s, identity.keyID().left(keyIDLength).leftJustified(keyIDLength, u'0'));
        userInfo = JSONObject{{u"vellastrom_encrypted"_s, envelope}};
    }
    // Checks the test's own padding, since an envelope a byte off would miss the limit.
    if (envelopeSize != 0)
        QCOMPARE(userInfo[u"vellastrom_encrypted"].toJson().size(), envelopeSize);
    // Taken after the identity was stored, so that only searches made by opening the push are
    // counted.
    const int before = m_items->searches;
    QCOMPARE(failureOf([&] { runTask(m_store->openNotification(userInfo)); }), outcome);
    QCOMPARE(m_items->searches - before, searches);
}

void PushIdentityStoreTest::anUnreadableItemBlocksNoServer()
{
    const QUuid connection = QUuid::createUuid();
    const PushDecryptionIdentity identity = runTask(m_store->identity(capabilities(), connection, deviceID));
    // Writes to the same keyring directly, past the store and its counter.
    SecretServiceItems keyring;
    const QString damagedKeyID = QString(64, u'a');
    // These attributes put the item among the store's identities. The account holds the key id,
    // which is how the store can name the item although its secret cannot be read.
    const SecretAttributes damaged{{u"service"_s, QString::fromLatin1(PushIdentityStore::identityService)},
        {u"access-group"_s, m_group}, {u"account"_s, damagedKeyID}};
    // Valid JSON, but with a number for the connection and no other member, so no identity can be
    // made from it.
    runTask(keyring.create(u"damaged"_s, damaged, "{\"connectionID\": 7}", false));

    // Listed apart, it neither hides the other identities nor stops new ones.
    const PushIdentityStore::Records stored = runTask(m_store->records());
    QCOMPARE(stored.records.size(), 1);
    QCOMPARE(stored.unreadable.size(), 1);
    QCOMPARE(stored.unreadable.first().keyID, damagedKeyID);
    QCOMPARE(runTask(m_store->identity(capabilities(), connection, deviceID)).keyID(), identity.keyID());
    runTask(m_store->identity(capabilities(), QUuid::createUuid(), deviceID));

    // Removing a connection's identities takes the unreadable item with them.
    runTask(m_store->removeIdentities(connection));
    const PushIdentityStore::Records left = runTask(m_store->records());
    // The one left belongs to the second connection, created just before the removal.
    QCOMPARE(left.records.size(), 1);
    QVERIFY(left.unreadable.isEmpty());
}

void PushIdentityStoreTest::recordsTheOutcome()
{
    QCOMPARE(runTask(m_store->extensionDiagnostic()), std::nullopt);
    // The empty exception pointer stands for success, so no keyring status is recorded.
    runTask(m_store->recordExtensionDiagnostic(u"decrypted"_s, {}));
    const auto first = runTask(m_store->extensionDiagnostic());
    QVERIFY(first);
    QCOMPARE(first->result, u"decrypted"_s);
    QCOMPARE(first->keychainStatus, std::nullopt);
    // Allows a minute either way, enough for a slow run while still catching a wrong date or time
    // zone.
    QVERIFY(qAbs(first->date.msecsTo(QDateTime::currentDateTimeUtc())) < 60000);

    // Each outcome replaces the last, with the keyring status of a keychain failure.
    runTask(m_store->recordExtensionDiagnostic(
        u"failed"_s, std::make_exception_ptr(PushEncryptionError::keychain(KeychainError::itemNotFound))));
    QCOMPARE(runTask(m_store->extensionDiagnostic())->keychainStatus, std::optional<qint32>(-25300));
    // Searches by group alone, which would find identities too. This test makes none, so a single
    // item shows that the second outcome replaced the first.
    QCOMPARE(runTask(SecretServiceItems().search({{u"access-group"_s, m_group}})).size(), 1);

    // An item that does not hold an outcome reads as none.
    const SecretAttributes outcome{{u"service"_s, QString::fromLatin1(PushIdentityStore::outcomeService)},
        {u"access-group"_s, m_group}, {u"account"_s, u"latest"_s}};
    // The same attributes with replace set overwrite the store's own item, here with a number
    // where the result text belongs.
    runTask(SecretServiceItems().create(u"outcome"_s, outcome, "{\"result\": 1}", true));
    QCOMPARE(runTask(m_store->extensionDiagnostic()), std::nullopt);
}

// The first row does end in .push, so the ending alone does not make a group usable.
void PushIdentityStoreTest::refusesAnUnusableAccessGroup_data()
{
    QTest::addColumn<QString>("group");
    QTest::newRow("unexpanded build variable") << u"$(TeamIdentifierPrefix)co.brisvel.Corvanel.push"_s;
    QTest::newRow("more after .push") << u"co.brisvel.Corvanel.push.old"_s;
    QTest::newRow("empty") << QString();
}

// The identity calls report the status, while the diagnostic calls stay quiet: reading gives none
// and recording throws nothing. Recording must not add a failure of its own to the one it is there
// to note.
void PushIdentityStoreTest::refusesAnUnusableAccessGroup()
{
    QFETCH(QString, group);
    PushIdentityStore store(m_items, group);
    QCOMPARE(failureOf([&] { runTask(store.identity(capabilities(), QUuid::createUuid(), deviceID)); }),
        u"keychain -34018"_s);
    QCOMPARE(failureOf([&] { runTask(store.records()); }), u"keychain -34018"_s);
    QCOMPARE(failureOf([&] { runTask(store.removeIdentities(QUuid::createUuid())); }), u"keychain -34018"_s);
    QCOMPARE(runTask(store.extensionDiagnostic()), std::nullopt);
    runTask(store.recordExtensionDiagnostic(u"decrypted"_s, {}));
    QCOMPARE(m_items->searches, 0);
    // The built-in group is usable.
    QVERIFY(QString::fromUtf8(PushKeyringSettings::accessGroup).endsWith(u".push"_s));
}

void PushIdentityStoreTest::failsWithTheKeyringErrorWithoutAKeyring()
{
    m_bus.stopKeyring();
    // The group is a usable one, so the status comes from the missing keyring and not from the
    // check of the group.
    PushIdentityStore store(std::make_shared<SecretServiceItems>(), m_group);
    QCOMPARE(failureOf([&] { runTask(store.identity(capabilities(), QUuid::createUuid(), deviceID)); }),
        u"keychain -25291"_s);
    QCOMPARE(runTask(store.extensionDiagnostic()), std::nullopt);
}

// The tests need an event loop but no display, so the main function without a GUI is enough. The
// .moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PushIdentityStoreTest)
#include "tst_pushidentitystore.moc"
