/*
 * Follows a push through runNotificationService to the content that is shown: rewritten when it
 * can be opened, generic text when it cannot or when time runs out. The store works on scripted
 * keyring items, which can fail or hold a search on request, and time passes when a test advances
 * the clock. The service tests check both the returned content and the outcome recorded in the
 * store. The last test needs no service run and compares thread identifiers alone.
 */
#include "PushTestSender.h"
#include "RunTask.h"
#include "ScriptedSecretItems.h"
#include "TestClock.h"

#include "identity/PushIdentityStore.h"
#include "service/NotificationService.h"
#include "service/NotificationServiceRun.h"

#include "errors/KeychainError.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString group = u"tests.push"_s;

// Takes the kind first, while PushTestTarget takes the session first. Both are strings, so
// swapping them would still compile.
PushDestination destination(const QString &kind, const QString &sessionID = u"s1"_s)
{
    return PushTestTarget::destination(sessionID, kind);
}

} // namespace

class NotificationServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void rewritesWhatItOpens_data();
    void rewritesWhatItOpens();
    void keepsTheGenericTextWhenItCannotOpen_data();
    void keepsTheGenericTextWhenItCannotOpen();
    void expiryDeliversTheGenericTextOnce();
    void threadsFollowTheChat();

private:
    NotificationContent request(const JSONValue &userInfo) const;
    // Reads back what the service recorded, through the same store. Callers dereference it
    // directly, so it is for use after a run has recorded something.
    std::optional<ExtensionDiagnostic> outcome() { return runTask(m_store->extensionDiagnostic()); }

    PushTestSender m_sender;
    std::shared_ptr<ScriptedSecretItems> m_items;
    // Shared with the running service, whose opening may go on after the content has been
    // delivered.
    std::shared_ptr<PushIdentityStore> m_store;
    // Kept in memory, so a push can still be built for it after its keyring item is gone.
    std::optional<PushDecryptionIdentity> m_identity;
    std::shared_ptr<TestClock> m_clock;
};

// Everything is new for each data row, so a scripted failure or a cleared keyring does not reach
// the next one. The identity comes last because it is stored through the items and the store made
// above.
void NotificationServiceTest::init()
{
    m_items = std::make_shared<ScriptedSecretItems>();
    m_store = std::make_shared<PushIdentityStore>(m_items, group);
    m_clock = std::make_shared<TestClock>();
    m_identity = runTask(m_store->identity(m_sender.capabilities(), QUuid::createUuid(), PushTestTarget::deviceID));
}

// The relay's texts differ from every text the tests expect, so a field the service failed to
// replace shows up in the comparison.
NotificationContent NotificationServiceTest::request(const JSONValue &userInfo) const
{
    NotificationContent request;
    request.identifier = u"request-1"_s;
    request.title = u"Relay fallback"_s;
    request.body = u"Generic text from the relay"_s;
    request.userInfo = userInfo;
    return request;
}

// The preview row holds markup characters and expects them back unchanged, neither escaped nor
// stripped. Without a preview the title is fixed and the kind picks the body.
void NotificationServiceTest::rewritesWhatItOpens_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withPreview");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("preview") << u"reply_ready"_s << true << u"<b>Writer</b> & co"_s << u"Q&A <img src=x>"_s
                             << u"decrypted"_s;
    QTest::newRow("reply without preview") << u"reply_ready"_s << false << u"Vellastrom"_s
                                           << u"Your agent has a new reply."_s << u"verified_without_preview"_s;
    QTest::newRow("failure without preview") << u"session_failed"_s << false << u"Vellastrom"_s
                                             << u"Your agent needs your attention."_s << u"verified_without_preview"_s;
    QTest::newRow("test without preview")
        << u"test"_s << false << u"Vellastrom"_s << u"Vellastrom notifications are connected."_s
        << u"verified_without_preview"_s;
}

void NotificationServiceTest::rewritesWhatItOpens()
{
    QFETCH(QString, kind);
    QFETCH(bool, withPreview);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, result);
    std::optional<PushNotificationPreview> preview;
    // In the preview row the expected texts are also the ones sent.
    if (withPreview)
        preview = PushNotificationPreview{title, body};
    const JSONValue userInfo = m_sender.userInfo(*m_identity, destination(kind), preview);
    const NotificationContent content = runTask(runNotificationService(m_store, request(userInfo), m_clock));
    QCOMPARE(content.identifier, u"request-1"_s);
    QCOMPARE(content.title, title);
    QCOMPARE(content.body, body);
    QVERIFY(content.playsSound);
    QCOMPARE(content.threadIdentifier, NotificationService::threadIdentifier(destination(kind)));
    QCOMPARE(content.userInfo, userInfo);
    QCOMPARE(outcome()->result, result);
    QCOMPARE(outcome()->keychainStatus, std::nullopt);
}

// The status tells the causes apart: a push without an envelope has none, a missing identity gives
// -25300, and a keyring error keeps its own status.
void NotificationServiceTest::keepsTheGenericTextWhenItCannotOpen_data()
{
    QTest::addColumn<QString>("push");
    QTest::addColumn<std::optional<qint32>>("status");
    QTest::newRow("no envelope") << u"none"_s << std::optional<qint32>();
    QTest::newRow("no identity for the key id") << u"removed"_s << std::optional<qint32>(-25300);
    QTest::newRow("keyring locked") << u"locked"_s << std::optional<qint32>(KeychainError::authFailed);
}

void NotificationServiceTest::keepsTheGenericTextWhenItCannotOpen()
{
    QFETCH(QString, push);
    QFETCH(std::optional<qint32>, status);
    JSONValue userInfo = JSONObject{{u"other"_s, 1}};
    if (push != u"none"_s)
        userInfo = m_sender.userInfo(*m_identity, destination(u"reply_ready"_s));
    // Done after the push was built for the identity, so the envelope is sound and only the lookup
    // fails.
    if (push == u"removed"_s)
        m_items->items.clear();
    // Fails one search, which has to be the service's: outcome() needs the keyring again
    // afterwards and must succeed.
    if (push == u"locked"_s)
        m_items->failNext(u"search"_s, KeychainError::authFailed);
    // Must come before the run. QTest fails the test if the message does not appear, so this also
    // checks that the failure is logged.
    QTest::ignoreMessage(QtCriticalMsg, "Encrypted notification could not be opened; generic fallback retained.");
    const NotificationContent content = runTask(runNotificationService(m_store, request(userInfo), m_clock));
    QCOMPARE(content.title, u"Vellastrom"_s);
    QCOMPARE(content.body, u"Open Vellastrom to view an encrypted notification."_s);
    QVERIFY(!content.playsSound);
    QVERIFY(content.threadIdentifier.isEmpty());
    QCOMPARE(content.userInfo, userInfo);
    QCOMPARE(outcome()->result, u"failed"_s);
    QCOMPARE(outcome()->keychainStatus, status);
}

// Covers the race between opening a push and the time limit: the opening is stuck in the keyring
// until the limit has passed, and is then let go.
void NotificationServiceTest::expiryDeliversTheGenericTextOnce()
{
    const JSONValue userInfo
        = m_sender.userInfo(*m_identity, destination(u"reply_ready"_s), PushNotificationPreview{u"Title"_s, u"Body"_s});
    // Holds searches for identities alone, so the expired outcome can still be recorded and read
    // while the opening is stuck.
    m_items->holdSearches(QString::fromLatin1(PushIdentityStore::identityService));
    StartedTask<NotificationContent> running(runNotificationService(m_store, request(userInfo), m_clock));
    // Lets the service reach the held search and start its time limit before the clock moves.
    drainEvents();
    // One second short of the limit nothing may be delivered; the second added below reaches it
    // exactly.
    m_clock->advance(notificationServiceTimeLimit - std::chrono::seconds(1));
    drainEvents();
    QVERIFY(!running.isDone());
    m_clock->advance(std::chrono::seconds(1));
    const NotificationContent content = running.result();
    QCOMPARE(content.body, u"Open Vellastrom to view an encrypted notification."_s);
    QCOMPARE(content.userInfo, userInfo);
    QCOMPARE(outcome()->result, u"expired"_s);

    // The opening that finishes afterwards delivers and records nothing more.
    const qsizetype creates = m_items->calls.count(u"create latest"_s);
    m_items->release();
    // Waits until the released search is in the call log. Without this the checks below could pass
    // simply because the opening had not resumed yet.
    QVERIFY(spinUntil([&] { return m_items->calls.count(u"search "_s + m_identity->keyID()) == 1; }));
    drainEvents();
    QCOMPARE(m_items->calls.count(u"create latest"_s), creates);
    QCOMPARE(outcome()->result, u"expired"_s);
}

// A thread depends on the server, device and session, but not on the kind or event: sameChat
// differs from chat in both of those and keeps its thread, while session "s2" gets another.
void NotificationServiceTest::threadsFollowTheChat()
{
    const PushDestination chat = destination(u"reply_ready"_s);
    PushDestination sameChat = destination(u"session_failed"_s);
    sameChat.eventID = QString(64, u'b');
    PushDestination otherServer = chat;
    otherServer.serverID = QUuid::createUuid();
    PushDestination otherDevice = chat;
    otherDevice.deviceID = QUuid::createUuid();
    const QString thread = NotificationService::threadIdentifier(chat);
    QCOMPARE(thread.size(), 64);
    QCOMPARE(thread, thread.toLower());
    QCOMPARE(NotificationService::threadIdentifier(sameChat), thread);
    QVERIFY(NotificationService::threadIdentifier(otherServer) != thread);
    QVERIFY(NotificationService::threadIdentifier(otherDevice) != thread);
    QVERIFY(NotificationService::threadIdentifier(destination(u"reply_ready"_s, u"s2"_s)) != thread);
}

QTEST_GUILESS_MAIN(NotificationServiceTest)
#include "tst_notificationservice.moc"
