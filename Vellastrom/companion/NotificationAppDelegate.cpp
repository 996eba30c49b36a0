/*
 * Joins the push connector, the desktop notifications and the session bus into one path for
 * pushes. An arriving push goes from the connector's signal to present, which has it rewritten and
 * puts it to the notification center. A clicked push handed over by another process comes in
 * through the activation object and reaches the notification delegate once its caller's executable
 * has been checked. Launching builds these objects before it asks for the bus name, since owning
 * the name brings calls to them. Coroutines take a token of m_lifetime before their first wait,
 * because this object may be destroyed during it.
 */
#include "companion/NotificationAppDelegate.h"

#include "companion/ApplicationActivity.h"
#include "companion/ManagedRelayService.h"
#include "companion/NotificationCenter.h"
#include "companion/NotificationDelegate.h"
#include "companion/PushActivation.h"
#include "companion/PushNotifications.h"
#include "identity/PushIdentityStore.h"
#include "service/ApplicationBus.h"
#include "service/NotificationServiceRun.h"
#include "support/DetachedTask.h"

#include "dbus/CallerExecutable.h"
#include "dbus/DBusCall.h"
#include "defaults/SettingsUserDefaults.h"
#include "errors/DBusError.h"
#include "notifications/DesktopNotifications.h"
#include "push/UnifiedPushConnector.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// RequestName's flags, and its answers when the name is ours.
constexpr quint32 replaceExisting = 0x2;
// A refused request is answered at once, instead of waiting in the bus's queue and receiving the
// name at some later time.
constexpr quint32 doNotQueue = 0x4;
constexpr quint32 primaryOwner = 1;
constexpr quint32 alreadyOwner = 4;

// A relay enrollment push carries the proof that a waiting enrollment needs.
QCoro::Task<void> acceptEnrollmentPush(JSONValue userInfo)
{
    // A challenge that is unreadable or too large ends here without an error.
    if (const auto challenge = ManagedRelayService::challenge(userInfo))
        co_await ManagedRelayService::shared().accept(*challenge);
}

} // namespace

NotificationAppDelegate::NotificationAppDelegate(QObject *parent)
    : NotificationAppDelegate(QDBusConnection::sessionBus(),
        std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()), PushIdentityStore::standard(),
        Clock::system(), parent)
{ }

// Needs the application object to exist already, as the default hand-over paths are derived from
// it.
NotificationAppDelegate::NotificationAppDelegate(QDBusConnection connection, std::shared_ptr<UserDefaults> defaults,
    std::shared_ptr<PushIdentityStore> store, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_defaults(std::move(defaults))
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_handOverExecutables{QCoreApplication::applicationDirPath() + u"/vellastrom-notifications"_s,
          QCoreApplication::applicationFilePath()}
{ }

NotificationAppDelegate::~NotificationAppDelegate()
{
    // Set only when the registration succeeded, so nothing is unregistered that was not put on the
    // bus.
    if (m_activation)
        m_connection.unregisterObject(QString::fromLatin1(ApplicationBus::path));
    // The notification service takes the pushes from now on.
    if (m_ownsBusName)
        m_connection.unregisterService(QString::fromLatin1(ApplicationBus::name));
    // The connector and the desktop service are children, deleted by the base destructor after
    // this body, so the process-wide instance must let go of their pointers first.
    PushNotifications::instance().setServices(nullptr, nullptr, nullptr);
    PushNotifications::instance().setEnrollmentHandler({});
}

void NotificationAppDelegate::applicationDidFinishLaunching()
{
    const auto follow
        = [](Qt::ApplicationState state) { ApplicationActivity::shared().setActive(state == Qt::ApplicationActive); };
    // The signal reports changes only, so the state at launch has to be read once by hand.
    follow(QGuiApplication::applicationState());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, follow);
    configureNotifications();
    // A claim made before launch counts even when it failed, and is not repeated. The delegate is
    // passed as a parameter because a coroutine keeps its parameters, whereas a capture would die
    // with the temporary lambda at the first wait.
    if (!m_claimedBusName)
        runDetached(
            [](NotificationAppDelegate *delegate) -> QCoro::Task<void> { co_await delegate->claimBusName(); }(this));
}

void NotificationAppDelegate::configureNotifications()
{
    // The connector doubles as the mark that setup has run: a second pass would build the objects
    // again and connect their signals twice.
    if (m_connector)
        return;
    const QString busName = QString::fromLatin1(ApplicationBus::name);
    m_connector = new UnifiedPushConnector(
        m_connection, busName, QString::fromLatin1(ApplicationBus::pushDescription), m_defaults, this);
    m_desktop = new DesktopNotifications(m_connection, u"Vellastrom"_s, busName, busName, this);
    m_center = new NotificationCenter(m_desktop, this);
    m_delegate = new NotificationDelegate(m_center, m_store, this);
    m_center->setDelegate(m_delegate);

    PushNotifications &notifications = PushNotifications::instance();
    notifications.setServices(m_connector, m_desktop, m_store);
    notifications.setEnrollmentHandler(acceptEnrollmentPush);
    // The endpoint is read when the signal arrives; having none counts as being unregistered.
    connect(m_connector, &PushTransport::endpointChanged, this, [this] {
        if (const auto endpoint = m_connector->endpoint())
            PushNotifications::instance().didRegister(*endpoint);
        else
            PushNotifications::instance().didUnregister();
    });
    connect(m_connector, &PushTransport::messageReceived, this,
        [this](const QByteArray &push) { runDetached(present(push)); });

    // Without the connector's object on the bus the activation object is not offered either; the
    // signal connections made above stay in place.
    if (!m_connector->exportObject())
        return;
    auto *activation = new PushActivation(
        [this](const QByteArray &push, const QString &activationToken, const QString &caller) {
            runDetached(takeHandedOverPush(push, activationToken, caller));
        },
        [this](const QString &activationToken) { Q_EMIT windowRequested(activationToken); }, this);
    // Only slots marked scriptable can be called from the bus. On failure m_activation stays null,
    // which the destructor relies on.
    if (m_connection.registerObject(
            QString::fromLatin1(ApplicationBus::path), activation, QDBusConnection::ExportScriptableSlots))
        m_activation = activation;
}

QCoro::Task<NotificationAppDelegate::BusNameClaim> NotificationAppDelegate::claimBusName()
{
    const CancellationToken alive = m_lifetime.token();
    // Set before the wait, so that a launch finishing meanwhile does not start a second claim.
    m_claimedBusName = true;
    // The notification service lets the name go to whoever asks; the application lets nobody
    // take it, so a second instance is refused however close behind it starts.
    QDBusMessage request = busDaemonCall(u"RequestName"_s);
    // The flags add up to 0x2 | 0x4 = 6: take the name from an owner that allows it, otherwise be
    // refused at once. The flag that would allow replacement is left out, which is what keeps the
    // name here.
    request << QString::fromLatin1(ApplicationBus::name) << (replaceExisting | doNotQueue);
    QDBusMessage reply;
    try {
        reply = co_await callDBus(m_connection, request, alive);
    } catch (const DBusError &) {
        // Without the name the notification service keeps taking the pushes.
        co_return BusNameClaim::unavailable;
    }
    // The token is a local copy and can be asked even when this object is gone; members may be
    // touched only after this check.
    if (alive.isCancelled())
        co_return BusNameClaim::unavailable;
    // A refusal such as 3 (the name exists) is neither 1 nor 4 and gives heldElsewhere. So does a
    // reply without arguments, which reads as 0.
    const quint32 answer = reply.arguments().value(0).toUInt();
    if (answer != primaryOwner && answer != alreadyOwner)
        co_return BusNameClaim::heldElsewhere;
    // A repeated claim is answered with 4 and still returns owned, but the signal is emitted only
    // for the first gain.
    if (!m_ownsBusName) {
        m_ownsBusName = true;
        Q_EMIT ownsBusNameChanged();
    }
    co_return BusNameClaim::owned;
}

QCoro::Task<bool> NotificationAppDelegate::handOver(std::optional<QByteArray> push, QString activationToken)
{
    const CancellationToken alive = m_lifetime.token();
    // Copied so that the second call, made after a wait, does not read a member.
    const QDBusConnection connection = m_connection;
    try {
        QDBusMessage owner = busDaemonCall(u"GetNameOwner"_s);
        owner << QString::fromLatin1(ApplicationBus::name);
        const QDBusMessage found = co_await callDBus(connection, owner, alive);
        // To that process only: should it end meanwhile, the bus must not start the
        // notification service in its place.
        QDBusMessage request = methodCallWithoutActivation(found.arguments().value(0).toString(),
            QString::fromLatin1(ApplicationBus::path), QString::fromLatin1(ApplicationBus::pushInterface),
            QString::fromLatin1(push ? ApplicationBus::openPushMethod : ApplicationBus::activateMethod));
        // The arguments must match the method chosen above: push and token for opening, the token
        // alone for showing the window.
        if (push)
            request << *push;
        request << activationToken;
        co_await callDBus(connection, request, alive);
    } catch (const DBusError &) {
        // A failure of either call counts as not taken, be it finding the owner or delivering the
        // request.
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> NotificationAppDelegate::present(QByteArray push)
{
    const CancellationToken alive = m_lifetime.token();
    // The center is a child of this object and may vanish while the push is being rewritten.
    const QPointer<NotificationCenter> center = m_center;
    NotificationContent delivered = notificationRequest(push);
    // The relay's proof carries no envelope: it goes to the relay client unseen, and is no
    // notification whose outcome the service records.
    if (!delivered.userInfo.object().contains(QLatin1String(PushNotifications::relayEnrollmentKey)))
        delivered = co_await runNotificationService(m_store, std::move(delivered), m_clock);
    if (alive.isCancelled() || !center)
        co_return;
    try {
        // Adding does not yet mean showing: the center asks its delegate first.
        co_await center->add(delivered, alive);
    } catch (const DBusError &) {
        // No notification server: there is nowhere to show it.
    }
}

void NotificationAppDelegate::openPush(const QByteArray &push, const QString &activationToken)
{
    // Before configureNotifications there is no delegate, and the push is dropped. Only the user
    // info is used, so the push need not be rewritten first.
    if (m_delegate)
        runDetached(m_delegate->didReceive(notificationRequest(push).userInfo, activationToken));
}

QCoro::Task<void> NotificationAppDelegate::takeHandedOverPush(QByteArray push, QString activationToken, QString caller)
{
    const CancellationToken alive = m_lifetime.token();
    // Any process may take a free name on the bus; the program it runs it cannot choose.
    const QString executable = co_await callerExecutable(m_connection, caller, alive);
    // The token is asked first because the comparison reads a member. On a mismatch the push is
    // dropped and the caller is not told.
    if (!alive.isCancelled() && isHandOverExecutable(executable))
        openPush(push, activationToken);
}

bool NotificationAppDelegate::isHandOverExecutable(const QString &executable) const
{
    // Refused outright, so that it cannot match a program that is not installed, whose canonical
    // path is empty as well.
    if (executable.isEmpty())
        return false;
    return std::any_of(m_handOverExecutables.cbegin(), m_handOverExecutables.cend(), [&](const QString &trusted) {
        // Links are resolved before comparing: if /a/app links to /b/app, only a caller running
        // /b/app matches. This happens on every call, so a program installed later is recognised
        // too.
        const QString installed = QFileInfo(trusted).canonicalFilePath();
        return !installed.isEmpty() && installed == executable;
    });
}
