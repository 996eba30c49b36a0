/*
 * Checks how CredentialStore keeps each connection's credentials as one JSON item in the keyring,
 * and what its callers learn when that fails. One test goes through the session's real Secret
 * Service; the others use a ScriptedKeyring, where contents can be planted and the next operation
 * made to fail. A load answers with a state, and with default credentials unless that state is
 * stored, while a failed save or removal ends in a CredentialStoreError.
 */
#include "RunTask.h"
#include "ScriptedKeyring.h"
#include "errors/KeychainError.h"
#include "keyring/SecretServiceItems.h"
#include "keyring/SecretServiceKeyring.h"
#include "model/CredentialStore.h"
#include "model/CredentialStoreError.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using State = StoredCredentials::State;
using Operation = ScriptedKeyring::Operation;

namespace {

// The username and password are filled in although the method is token, so that a store which
// dropped unused fields would be caught.
const ServerCredentials tokenCredentials{ServerCredentials::Method::token, u"ann"_s, u"kept"_s, u"tok-1"_s};
const ServerCredentials passwordCredentials{ServerCredentials::Method::password, u"bob"_s, u"pw"_s, {}};

// The key under which ScriptedKeyring files an item: service, slash, account. It has to match the
// store's own service and account, or a planted item would not be found.
QString itemKey(const QUuid &id)
{
    return CredentialStore::service + u'/' + CredentialStore::account(id);
}

} // namespace

// The keyring items of the connections' credentials, in the real keyring of the test session and
// on a scripted one for the failures.
class CredentialStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realKeyringItems();
    void itemContents_data();
    void itemContents();
    void keyringFailures_data();
    void keyringFailures();
};

void CredentialStoreTest::realKeyringItems()
{
    const auto keyring = std::make_shared<SecretServiceKeyring>(std::make_shared<SecretServiceItems>());
    const CredentialStore store(keyring);
    // Random ids keep the test clear of items that the session's keyring already holds.
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // An id without an item is an ordinary answer with a state of its own, not an error.
    const auto none = runTask(store.load(first));
    QCOMPARE(none.state, State::missing);
    QCOMPARE(none.credentials, ServerCredentials());

    runTask(store.save(tokenCredentials, first));
    // The second connection is read again after each change to the first, to show that the items
    // do not affect one another.
    runTask(store.save(passwordCredentials, second));
    auto loaded = runTask(store.load(first));
    QCOMPARE(loaded.state, State::stored);
    QCOMPARE(loaded.credentials, tokenCredentials); // the fields the method does not use come back too
    QCOMPARE(runTask(store.load(second)).credentials, passwordCredentials);

    // Reads past the store, to check the stored bytes themselves.
    const QByteArray stored = runTask(keyring->read(CredentialStore::service, CredentialStore::account(first)));
    QCOMPARE(JSONValue::parse(stored), tokenCredentials.toJson());
    // The JSON is compact. The check works because none of these values contains a space or a line
    // break.
    QVERIFY(!stored.contains(' ') && !stored.contains('\n'));

    const ServerCredentials replaced{ServerCredentials::Method::password, u"ann"_s, u"new"_s, {}};
    // Saving under an id that has an item replaces it whole: the old token does not survive next
    // to the new password.
    runTask(store.save(replaced, first));
    QCOMPARE(runTask(store.load(first)).credentials, replaced);

    runTask(store.remove(first));
    QCOMPARE(runTask(store.load(first)).state, State::missing);
    QCOMPARE(runTask(store.load(second)).credentials, passwordCredentials);
    runTask(store.remove(first)); // nothing left to remove
    // Items in a real keyring outlive the process, so the test removes what it added.
    runTask(store.remove(second));
}

void CredentialStoreTest::itemContents_data()
{
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<bool>("readable");
    QTest::newRow("four keys") << R"({"method":"token","username":"","password":"","token":"t"})"_ba << true;
    // Keys beyond the four are ignored, whereas each of the four has to be there, as the next row
    // shows for the password.
    QTest::newRow("extra key") << R"({"method":"token","username":"","password":"","token":"t","x":1})"_ba << true;
    QTest::newRow("missing key") << R"({"method":"token","username":"","token":"t"})"_ba << false;
    // A number is not converted to text; it makes the whole item unreadable.
    QTest::newRow("number value") << R"({"method":"token","username":1,"password":"","token":"t"})"_ba << false;
    QTest::newRow("other method") << R"({"method":"oauth","username":"","password":"","token":"t"})"_ba << false;
    QTest::newRow("empty") << QByteArray() << false;
    // These bytes are not even valid UTF-8, so parsing must fail without harm.
    QTest::newRow("not json") << "\xff\xfe"_ba << false;
}

void CredentialStoreTest::itemContents()
{
    QFETCH(QByteArray, secret);
    QFETCH(bool, readable);
    const auto keyring = std::make_shared<ScriptedKeyring>();
    const QUuid id = QUuid::createUuid();
    // Planted directly in the keyring, since save() would not write most of these contents.
    keyring->items.insert(itemKey(id), secret);
    // The temporary store lives until the end of the full expression, and so until runTask() has
    // finished the load.
    const auto loaded = runTask(CredentialStore(keyring).load(id));
    // Contents that cannot be understood count as missing. State::unreadable is for a keyring that
    // fails to give the item, where trying again may help.
    QCOMPARE(loaded.state, readable ? State::stored : State::missing);
    // Both readable rows decode to the same credentials, as the extra key leaves no mark.
    const ServerCredentials expected
        = readable ? ServerCredentials{ServerCredentials::Method::token, {}, {}, u"t"_s} : ServerCredentials();
    QCOMPARE(loaded.credentials, expected);
}

void CredentialStoreTest::keyringFailures_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    // For a read this is the reason shown, or "missing" where the load gives none; for a write or
    // removal it is the error's message.
    QTest::addColumn<QString>("outcome");
    // A read that fails says why, for the sign-in and the connection editor to show.
    QTest::newRow("read: no item") << Operation::read << KeychainError::itemNotFound << QString() << u"missing"_s;
    // The same status as in the next row but without detail: the sentence then goes without the
    // parentheses instead of showing empty ones.
    QTest::newRow("read: locked") << Operation::read << KeychainError::authFailed << QString()
                                  << u"The keyring is locked or refused access, so this server’s credentials could "
                                     u"not be read. Unlock the keyring, then click Retry."_s;
    QTest::newRow("read: access denied, in its words")
        << Operation::read << KeychainError::authFailed << u"Not allowed to read this item"_s
        << u"The keyring is locked or refused access (Not allowed to read this item), so this server’s credentials "
           u"could not be read. Unlock the keyring, then click Retry."_s;
    // For a read, the service's own words are left out in favour of advice on what to install. A
    // removal with the same status and detail, further down, does quote them.
    QTest::newRow("read: no service") << Operation::read << KeychainError::notAvailable
                                      << u"The name org.freedesktop.secrets was not provided by any .service files"_s
                                      << u"No keyring answers, so this server’s credentials could not be read. "
                                         u"Install and start a keyring such as GNOME Keyring or KWallet, then click "
                                         u"Retry."_s;
    QTest::newRow("read: prompt dismissed")
        << Operation::read << KeychainError::userCanceled << QString()
        << u"The keyring stayed locked: its unlock prompt was dismissed or could not be shown. Unlock the keyring, "
           u"then click Retry to read this server’s credentials."_s;
    QTest::newRow("read: another failure")
        << Operation::read << KeychainError::ioError << u"Unexpected reply"_s
        << u"This server’s credentials could not be read from the keyring (Unexpected reply). Click Retry to read "
           u"them again."_s;
    // The keyring's own words, never the layer's status code.
    QTest::newRow("write: locked") << Operation::write << KeychainError::authFailed
                                   << u"Cannot create an item in a locked collection"_s
                                   << u"Could not save your credentials in the keyring (Cannot create an item in a "
                                      u"locked collection)."_s;
    QTest::newRow("write: failed add, no words") << Operation::write << KeychainError::ioError << QString()
                                                 << u"Could not save your credentials in the keyring."_s;
    QTest::newRow("remove: locked")
        << Operation::remove << KeychainError::authFailed << u"Cannot delete a locked item"_s
        << u"Could not remove your credentials from the keyring (Cannot delete a locked item)."_s;
    QTest::newRow("remove: no service")
        << Operation::remove << KeychainError::notAvailable
        << u"The name org.freedesktop.secrets was not provided by any .service files"_s
        << u"Could not remove your credentials from the keyring (The name org.freedesktop.secrets was not provided "
           u"by any .service files)."_s;
}

void CredentialStoreTest::keyringFailures()
{
    QFETCH(Operation, operation);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(QString, outcome);
    const auto keyring = std::make_shared<ScriptedKeyring>();
    const CredentialStore store(keyring);
    const QUuid id = QUuid::createUuid();
    // Saved before the failure is scripted, so that the failure meets the operation under test and
    // there is an old item for the last check to find.
    runTask(store.save(tokenCredentials, id));
    // Only the next operation fails, so the load at the end of the test succeeds again.
    keyring->failNext(operation, status, detail);
    // A failed write or removal logs its status, which the message for the user leaves out.
    // ignoreMessage() has to come before the operation, and it fails the test if no such warning
    // appears, so the logging is checked too.
    if (operation != Operation::read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"status %1"_s.arg(status)));

    switch (operation) {
    case Operation::read: {
        const auto loaded = runTask(store.load(id));
        // Any state but unreadable becomes "missing" here, even stored. The next check rules that
        // out, because a stored result would carry the saved credentials.
        QCOMPARE(loaded.state == State::unreadable ? loaded.unreadableReason : u"missing"_s, outcome);
        QCOMPARE(loaded.credentials, ServerCredentials());
        // A read changes nothing, so the check of the old item after the switch is left to writes
        // and removals.
        return;
    }
    case Operation::write: {
        // Saves credentials other than the stored ones, so that the last check can tell the old
        // item from a half-done write.
        const auto error = errorOf<CredentialStoreError>(store.save(passwordCredentials, id));
        // Guards the lines below: without an error there is nothing to dereference.
        QVERIFY(error);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->message(), outcome);
        break;
    }
    case Operation::remove: {
        const auto error = errorOf<CredentialStoreError>(store.remove(id));
        QVERIFY(error);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->message(), outcome);
        break;
    }
    }
    // A failed write or removal leaves the old item in place.
    QCOMPARE(runTask(store.load(id)).credentials, tokenCredentials);
}

// No window is needed, but the first test does need a session with a Secret Service keyring that
// answers.
QTEST_GUILESS_MAIN(CredentialStoreTest)
#include "tst_credentialstore.moc"
