/*
 * Tests how pushes are shown, hidden and opened on a private session bus, with a fake notification
 * server and, where registration matters, a fake distributor. Before each test a new identity
 * store, desktop, center and delegate are built, and hooks are installed on the PushNotifications
 * singleton that record what it opens or enrolls. A push sealed for the test's identity then goes
 * through the center as a delivery or straight to the delegate as a click, and the result is read
 * from the fake server and the recorded lists. The singleton outlives each test, so hooks and
 * services set on it are taken off again.
 */
#include "FakeNotificationServer.h"
#include "FakePushDistributor.h"
#include "PrivateSessionBus.h"
#include "PushTestSender.h"
#include "RunTask.h"
#include "ScriptedSecretItems.h"

#include "companion/NotificationCenter.h"
#include "companion/NotificationDelegate.h"
#include "companion/PushNotifications.h"
#include "identity/PushIdentityStore.h"
#include "service/NotificationService.h"

#include "defaults/MemoryUserDefaults.h"
#include "notifications/DesktopNotifications.h"
#include "push/UnifiedPushConnector.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Holds markup and an ampersand on purpose: the tests compare it with what the fake server
// reports, so text that arrives there altered fails them.
const QString previewTitle = u"<b>Writer</b> & co"_s;
const QString previewBody = u"Q&A <img src=x> done"_s;

// Serves both to seal a push and to state the expected result, so a comparison covers the kind as
// well as the session.
PushDestination destination(const QString &sessionID, const QString &kind = u"reply_ready"_s)
{
    return PushTestTarget::destination(sessionID, kind);
}

} // namespace

class PushNotificationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void decidesHowAPushShows_data();
    void decidesHowAPushShows();
    void aClickOpensTheChat();
    void aClickBeforeTheAppIsReadyOpensOnceItIs();
    void clicksThatOpenNothing();
    void followsTheNotificationServer();
    void aRegistrationClearsTheLastFailure();
    void followsThePushServiceGoingAndComingBack();
    void aRefreshOfReplacedServicesChangesNothing();

private:
    JSONValue push(const QString &sessionID, bool withPreview = true, const QString &kind = u"reply_ready"_s) const;
    NotificationContent delivered(const JSONValue &userInfo, const QString &title, const QString &body) const;

    PrivateSessionBus m_bus;
    // The identity is made from this sender's capabilities, so pushes meant to open must come from
    // it; the tests construct a separate PushTestSender for those that must not.
    PushTestSender m_sender;
    std::optional<FakeNotificationServer> m_server;
    std::shared_ptr<PushIdentityStore> m_store;
    std::optional<PushDecryptionIdentity> m_identity;
    DesktopNotifications *m_desktop = nullptr;
    NotificationCenter *m_center = nullptr;
    NotificationDelegate *m_delegate = nullptr;
    // Filled by the hooks that init installs, in call order, so the sizes also reveal a chat
    // opened twice or an enrollment handled twice.
    QList<PushDestination> m_opened;
    QList<JSONValue> m_enrollments;
};

// One bus serves all the tests; init and the tests make the connections they need on it by name.
void PushNotificationsTest::initTestCase()
{
    QVERIFY(m_bus.start());
}

void PushNotificationsTest::init()
{
    m_server.emplace(m_bus.connect(u"notifications"_s));
    QVERIFY(m_server->isReady());
    m_store = std::make_shared<PushIdentityStore>(std::make_shared<ScriptedSecretItems>(), u"tests.push"_s);
    // The delegate below gets this same store, which is how it can open what m_sender seals for
    // m_identity.
    m_identity = runTask(m_store->identity(m_sender.capabilities(), QUuid::createUuid(), PushTestTarget::deviceID));

    // These three have the test object as parent, which lives through all the tests, so cleanup
    // deletes them itself to give the next test new ones.
    m_desktop = new DesktopNotifications(
        m_bus.connect(u"application"_s), u"Vellastrom"_s, u"co.brisvel.Corvanel"_s, u"co.brisvel.Corvanel"_s, this);
    m_center = new NotificationCenter(m_desktop, this);
    m_delegate = new NotificationDelegate(m_center, m_store, this);
    m_center->setDelegate(m_delegate);

    m_opened.clear();
    m_enrollments.clear();
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setOpen([this](PushDestination opened) -> QCoro::Task<void> {
        m_opened.append(opened);
        co_return;
    });
    // Makes one session ID count as the chat on screen; the "on screen" row sends its push for
    // exactly that ID.
    notifications.setIsOpen([](const PushDestination &shown) { return shown.sessionID == u"on-screen"_s; });
    notifications.setEnrollmentHandler([this](JSONValue userInfo) -> QCoro::Task<void> {
        m_enrollments.append(userInfo);
        co_return;
    });
}

// Deletes in the reverse order of construction, since the delegate was given the center and the
// center the desktop. The hooks are then emptied so that none of them stays on the singleton
// between tests.
void PushNotificationsTest::cleanup()
{
    delete m_delegate;
    delete m_center;
    delete m_desktop;
    m_server.reset();
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setOpen({});
    notifications.setIsOpen({});
    notifications.setEnrollmentHandler({});
}

// Without a preview the envelope still carries the destination, so such a push can be matched by
// its kind but brings no text of its own. Needs m_identity, which init sets.
JSONValue PushNotificationsTest::push(const QString &sessionID, bool withPreview, const QString &kind) const
{
    std::optional<PushNotificationPreview> preview;
    if (withPreview)
        preview = PushNotificationPreview{previewTitle, previewBody};
    return m_sender.userInfo(*m_identity, destination(sessionID, kind), preview);
}

// Stands for a push as it was delivered, with whatever title and body the caller picks, so a test
// can make the visible text agree or disagree with the envelope. The sound is on because
// decidesHowAPushShows checks the sound hint.
NotificationContent PushNotificationsTest::delivered(
    const JSONValue &userInfo, const QString &title, const QString &body) const
{
    NotificationContent content;
    content.identifier = u"delivered"_s;
    content.title = title;
    content.body = body;
    content.userInfo = userInfo;
    content.playsSound = true;
    return content;
}

// The first column is a key that decidesHowAPushShows turns into a payload. An unknown key falls
// into its last branch, the enrollment with an envelope, so a new kind of row needs a branch there
// too.
void PushNotificationsTest::decidesHowAPushShows_data()
{
    QTest::addColumn<QString>("push");
    QTest::addColumn<QString>("deliveredTitle");
    QTest::addColumn<QString>("deliveredBody");
    // What the desktop shows: "title|body" per notification, in order.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("enrollments");
    // Joined in the "title|body" form of the shown column. The "unopenable" row splits it again at
    // the first bar, which works as long as the generic title contains none.
    const QString generic = QString::fromLatin1(NotificationService::genericTitle) + u'|'
        + QString::fromLatin1(NotificationService::genericBody);
    QTest::newRow("matching text shown") << u"preview"_s << previewTitle << previewBody
                                         << QStringList{previewTitle + u'|' + previewBody} << 0;
    QTest::newRow("matching kind text shown") << u"no preview"_s << u"Vellastrom"_s << u"Your agent has a new reply."_s
                                              << QStringList{u"Vellastrom|Your agent has a new reply."_s} << 0;
    // The delivered text differs from the preview, yet one notification is expected and it has the
    // preview's text: the generic one must not appear beside it.
    QTest::newRow("generic text replaced")
        << u"preview"_s << QString::fromLatin1(NotificationService::genericTitle)
        << QString::fromLatin1(NotificationService::genericBody) << QStringList{previewTitle + u'|' + previewBody} << 0;
    QTest::newRow("chat on screen hidden") << u"on screen"_s << previewTitle << previewBody << QStringList() << 0;
    QTest::newRow("unopenable hidden") << u"unopenable"_s << generic.section(u'|', 0, 0) << generic.section(u'|', 1)
                                       << QStringList() << 0;
    QTest::newRow("no envelope hidden") << u"none"_s << u"Hello"_s << u"World"_s << QStringList() << 0;
    QTest::newRow("enrollment hidden") << u"enrollment"_s << u"Vellastrom"_s << u"Setting up"_s << QStringList() << 1;
    // The envelope here could be opened and its text matches, as in the first row, so this shows
    // that the enrollment takes precedence.
    QTest::newRow("enrollment with an envelope hidden")
        << u"enrollment and preview"_s << previewTitle << previewBody << QStringList() << 1;
}

void PushNotificationsTest::decidesHowAPushShows()
{
    QFETCH(QString, push);
    QFETCH(QString, deliveredTitle);
    QFETCH(QString, deliveredBody);
    QFETCH(QStringList, shown);
    QFETCH(int, enrollments);
    JSONValue userInfo;
    if (push == u"preview"_s)
        userInfo = this->push(u"s1"_s);
    else if (push == u"no preview"_s)
        userInfo = this->push(u"s1"_s, false);
    else if (push == u"on screen"_s)
        userInfo = this->push(u"on-screen"_s);
    else if (push == u"unopenable"_s)
        userInfo = PushTestSender().userInfo(*m_identity, destination(u"s1"_s));
    else if (push == u"none"_s)
        userInfo = JSONObject{{u"aps"_s, JSONObject()}};
    else if (push == u"enrollment"_s)
        userInfo = JSONObject{{u"vellastrom_relay_enrollment"_s, u"not a challenge"_s}};
    else {
        // Adds the enrollment key to a complete push. Its value is an empty object here and a
        // string in the branch above; both must reach the handler, so the key's presence decides
        // and not the form of its value.
        JSONObject both = this->push(u"s1"_s).object();
        both.insert(u"vellastrom_relay_enrollment"_s, JSONObject());
        userInfo = both;
    }

    // The results are read right after this without spinning, so adding must not finish before the
    // notification is on the server or the enrollment is handed over.
    runTask(m_center->add(delivered(userInfo, deliveredTitle, deliveredBody)));
    QStringList texts;
    for (const FakeNotificationServer::Notification &notification : m_server->notifications())
        texts.append(notification.summary + u'|' + notification.body);
    QCOMPARE(texts, shown);
    QCOMPARE(m_enrollments.size(), enrollments);
    // Checks the sound on replacements as well as on pushes shown as delivered; for the hidden
    // rows the list is empty and nothing is compared.
    for (const FakeNotificationServer::Notification &notification : m_server->notifications())
        QCOMPARE(notification.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
}

void PushNotificationsTest::aClickOpensTheChat()
{
    // A replaced push: the replacement carries the envelope, so clicking it opens the chat.
    runTask(m_center->add(delivered(push(u"s1"_s), QString::fromLatin1(NotificationService::genericTitle),
        QString::fromLatin1(NotificationService::genericBody))));
    QCOMPARE(m_server->notifications().size(), 1);
    const quint32 id = m_server->notifications().first().id;
    m_server->invokeAction(id);
    QVERIFY(spinUntil([&] { return m_opened.size() == 1; }));
    QCOMPARE(m_opened.first(), destination(u"s1"_s));
    // The clicked notification is withdrawn.
    QVERIFY(spinUntil([&] { return m_server->closed() == QList<quint32>{id}; }));
    // Lets events still queued run, so that a second opening caused by the same click would be
    // counted below.
    drainEvents();
    QCOMPARE(m_opened.size(), 1);
}

void PushNotificationsTest::aClickBeforeTheAppIsReadyOpensOnceItIs()
{
    PushNotifications &notifications = PushNotifications::instance();
    // Takes off the hook that init installed, so a click has nowhere to go and must be kept.
    notifications.setOpen({});
    runTask(m_delegate->didReceive(push(u"s1"_s)));
    runTask(m_delegate->didReceive(push(u"s2"_s)));
    // Only one destination is kept: s2 has replaced s1.
    QCOMPARE(notifications.pendingDestination(), std::optional<PushDestination>(destination(u"s2"_s)));

    // Installing the hook opens the later click, once.
    notifications.setOpen([this](PushDestination opened) -> QCoro::Task<void> {
        m_opened.append(opened);
        co_return;
    });
    QVERIFY(spinUntil([&] { return !m_opened.isEmpty(); }));
    drainEvents();
    QCOMPARE(m_opened, QList<PushDestination>{destination(u"s2"_s)});
    QCOMPARE(notifications.pendingDestination(), std::nullopt);
    // Asking again after the delivery must do nothing, because the pending destination was cleared
    // when it was opened.
    notifications.deliverPendingDestination();
    drainEvents();
    QCOMPARE(m_opened.size(), 1);
}

void PushNotificationsTest::clicksThatOpenNothing()
{
    // Three reasons to open nothing: a push of kind "test" although it is sealed for this
    // identity, a push from another sender, and an envelope that is text instead of an object.
    runTask(m_delegate->didReceive(push(u"s1"_s, false, u"test"_s)));
    runTask(m_delegate->didReceive(PushTestSender().userInfo(*m_identity, destination(u"s1"_s))));
    runTask(m_delegate->didReceive(JSONObject{{u"vellastrom_encrypted"_s, u"text"_s}}));
    drainEvents();
    QVERIFY(m_opened.isEmpty());
    // An empty m_opened alone could also mean that a click was kept for later; this rules that
    // out.
    QCOMPARE(PushNotifications::instance().pendingDestination(), std::nullopt);
}

void PushNotificationsTest::followsTheNotificationServer()
{
    // Notifications can be shown while a notification server is on the bus; without one they
    // cannot, and nothing is registered.
    PushNotifications &notifications = PushNotifications::instance();
    // With no connector, a refresh has only the authorization and the last recorded outcome to
    // read.
    notifications.setServices(nullptr, m_desktop, m_store);
    QSignalSpy diagnostics(&notifications, &PushNotifications::extensionDiagnosticChanged);
    runTask(m_store->recordExtensionDiagnostic(u"verified_without_preview"_s, {}));
    runTask(notifications.refresh());
    QCOMPARE(notifications.authorization(), PushNotifications::Authorization::authorized);
    QCOMPARE(notifications.extensionDiagnostic()->result, u"verified_without_preview"_s);
    QCOMPARE(diagnostics.size(), 1);

    m_server.reset();
    runTask(notifications.refresh());
    QCOMPARE(notifications.authorization(), PushNotifications::Authorization::denied);
    // The count goes from 1 to 2 although no outcome was recorded in between, so the signal also
    // comes when a refresh reads the same outcome again.
    QCOMPARE(diagnostics.size(), 2);
    notifications.setServices(nullptr, nullptr, nullptr);
}

void PushNotificationsTest::aRegistrationClearsTheLastFailure()
{
    FakePushDistributor distributor(m_bus.connect(u"distributor"_s));
    QDBusConnection application = m_bus.connect(u"pushing"_s);
    const QString name = u"co.brisvel.Corvanel.PushTest"_s;
    UnifiedPushConnector connector(application, name, u"Vellastrom"_s, std::make_shared<MemoryUserDefaults>());
    // The object is exported before the name is taken, so whoever finds the name on the bus also
    // finds the object. The defaults are in memory, so no earlier registration is carried in.
    QVERIFY(connector.exportObject() && application.registerService(name));
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setServices(&connector, m_desktop, m_store);
    runTask(notifications.refresh());
    // The endpoint may arrive after the refresh has finished, hence the wait. The error further
    // down is compared without one, so it must be gone by the time the second refresh ends.
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value(); }));

    // A failure, then a registration that keeps the endpoint it had.
    notifications.didFailToRegister(u"The push service refused the registration."_s);
    runTask(notifications.refresh());
    QCOMPARE(notifications.error(), std::nullopt);
    // Detaches the connector from the singleton before it is destroyed at the end of this
    // function.
    notifications.setServices(nullptr, nullptr, nullptr);
    application.unregisterService(name);
}

void PushNotificationsTest::followsThePushServiceGoingAndComingBack()
{
    // Optional so that the distributor can leave the bus and return in the middle of the test.
    std::optional<FakePushDistributor> distributor(std::in_place, m_bus.connect(u"distributor"_s));
    QDBusConnection application = m_bus.connect(u"pushing"_s);
    const QString name = u"co.brisvel.Corvanel.PushTest"_s;
    UnifiedPushConnector connector(application, name, u"Vellastrom"_s, std::make_shared<MemoryUserDefaults>());
    QVERIFY(connector.exportObject() && application.registerService(name));
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setServices(&connector, m_desktop, m_store);
    runTask(notifications.refresh());
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value(); }));

    // The distributor goes away: without any refresh asked for, its endpoint goes, and the failure
    // says why.
    distributor.reset();
    const QString missing = u"Notifications need a push service on this computer. Install a UnifiedPush distributor "
                            u"(such as KUnifiedPush), then open these settings again."_s;
    // Both conditions are awaited together, as the endpoint and the error need not change at the
    // same moment.
    QVERIFY(spinUntil([&] { return !connector.endpoint() && notifications.error() == missing; }));

    // It comes back: this computer registers with it again.
    distributor.emplace(m_bus.connect(u"distributor"_s));
    QVERIFY(spinUntil([&] { return connector.endpoint().has_value() && !notifications.error(); }));
    // This is a new fake with its own list, so the first registration is not in it; exactly one
    // means that the return did not make the connector register twice.
    QCOMPARE(distributor->registrations().size(), 1);
    notifications.setServices(nullptr, nullptr, nullptr);
    application.unregisterService(name);
}

void PushNotificationsTest::aRefreshOfReplacedServicesChangesNothing()
{
    // A refresh still reading the keyring of services since replaced must not put their outcome
    // and authorization over what the new services read.
    const auto heldItems = std::make_shared<ScriptedSecretItems>();
    const auto replacedStore = std::make_shared<PushIdentityStore>(heldItems, u"tests.replaced.push"_s);
    // Recorded while searches still answer; only those made after the next line are held.
    runTask(replacedStore->recordExtensionDiagnostic(u"failed"_s, {}));
    heldItems->holdSearches(QString::fromLatin1(PushIdentityStore::outcomeService));
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setServices(nullptr, nullptr, replacedStore);
    // A QCoro task starts running when it is called, so this one is already waiting on the held
    // search when the services are replaced. It is kept so that it can be finished later.
    QCoro::Task<void> staleRefresh = notifications.refresh();

    notifications.setServices(nullptr, m_desktop, m_store);
    runTask(m_store->recordExtensionDiagnostic(u"verified_without_preview"_s, {}));
    runTask(notifications.refresh());
    // Only now does the old refresh get its answer, "failed", after the new one has completed. Had
    // it written that answer, the checks below would not find "verified_without_preview".
    heldItems->release();
    runTask(std::move(staleRefresh));
    drainEvents();
    QCOMPARE(notifications.extensionDiagnostic()->result, u"verified_without_preview"_s);
    QCOMPARE(notifications.authorization(), PushNotifications::Authorization::authorized);
    notifications.setServices(nullptr, nullptr, nullptr);
}

// Runs under a QCoreApplication, without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PushNotificationsTest)
#include "tst_pushnotifications.moc"
