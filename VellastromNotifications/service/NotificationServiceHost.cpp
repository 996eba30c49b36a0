/*
 * Runs the notification service's life on the session bus: it takes pushes from the connector,
 * shows their content and passes clicks on to the application. Pushes and clicks run as detached
 * coroutines, each bracketed by began() and ended(), which keep the count m_busy. When the count
 * is back at zero and nothing is on screen, a countdown starts, and finished() is emitted if it
 * runs out. The coroutines take a lifetime token before their first wait and check it afterwards,
 * since the host may be gone by then.
 */
#include "service/NotificationServiceHost.h"

#include "service/ApplicationBus.h"
#include "service/NotificationServiceRun.h"
#include "service/ShownNotifications.h"

#include "async/Detach.h"
#include "dbus/DBusCall.h"
#include "errors/DBusError.h"
#include "notifications/DesktopNotifications.h"
#include "push/UnifiedPushConnector.h"

#include <QDBusConnectionInterface>
#include <QProcess>

using namespace Qt::StringLiterals;

NotificationServiceHost::NotificationServiceHost(QDBusConnection connection, std::shared_ptr<UserDefaults> defaults,
    std::shared_ptr<PushIdentityStore> store, std::shared_ptr<Clock> clock, QString applicationPath, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_applicationPath(std::move(applicationPath))
    , m_connector(new UnifiedPushConnector(m_connection, QString::fromLatin1(ApplicationBus::name),
          QString::fromLatin1(ApplicationBus::pushDescription), std::move(defaults), this))
    , m_desktop(new DesktopNotifications(m_connection, u"Vellastrom"_s, QString::fromLatin1(ApplicationBus::name),
          QString::fromLatin1(ApplicationBus::name), this))
    , m_shown(new ShownNotifications(m_desktop, this))
{
    connect(m_connector, &PushTransport::messageReceived, this,
        [this](const QByteArray &push) { detach(present(push), {}); });
    connect(m_shown, &ShownNotifications::clicked, this,
        [this](quint32 id, const NotificationContent &content, const QString &activationToken) {
            detach(open(id, content, activationToken), {});
        });
    connect(m_shown, &ShownNotifications::closed, this, [this] {
        // Nothing is under way here; the pair only makes ended() look again. With m_busy at 0 it
        // goes to 1 and back, and the countdown starts anew if the last notification has gone.
        // Calling ended() alone would take the count to -1.
        began();
        ended();
    });
    // The application took the name back: what is under way still ends here.
    connect(m_connection.interface(), &QDBusConnectionInterface::serviceUnregistered, this, [this] {
        began();
        ended();
    });
}

NotificationServiceHost::~NotificationServiceHost()
{
    // A countdown still asleep would otherwise wake and emit on a destroyed host.
    m_countdown.cancel();
}

bool NotificationServiceHost::start()
{
    // The object is exported before the name is claimed, so a message sent to the name as soon as
    // it has an owner finds it there.
    if (!m_connector->exportObject())
        return false;
    // DontQueueService makes the claim fail at once when the application owns the name, and
    // AllowReplacement lets the application take it over later.
    const auto claimed = m_connection.interface()->registerService(QString::fromLatin1(ApplicationBus::name),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::AllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    // Starts the first countdown, so a process that never receives a push also ends.
    began();
    ended();
    return true;
}

void NotificationServiceHost::began()
{
    ++m_busy;
    m_countdown.cancel();
}

void NotificationServiceHost::ended()
{
    // A notification on screen can still be clicked: the notification server tells it to this
    // connection only, so the process stays until it is closed.
    if (--m_busy > 0 || !m_shown->isEmpty())
        return;
    // began() cancels the source in use, so each countdown needs a new one.
    m_countdown = CancellationSource();
    detach(finishAfter(idleTime, m_countdown.token()), {});
}

QCoro::Task<void> NotificationServiceHost::finishAfter(Clock::Duration delay, CancellationToken token)
{
    const auto clock = m_clock;
    // Emitting right after this relies on sleep() not returning normally once the token is
    // cancelled.
    co_await clock->sleep(delay, token);
    Q_EMIT finished();
}

QCoro::Task<void> NotificationServiceHost::present(QByteArray push)
{
    const CancellationToken alive = m_lifetime.token();
    began();
    const NotificationContent content = co_await runNotificationService(m_store, notificationRequest(push), m_clock);
    // Returns without ended(), because the counter belongs to a host that no longer exists.
    if (alive.isCancelled())
        co_return;
    try {
        co_await m_shown->show(content, alive);
    } catch (const DBusError &) {
        // No notification server: there is nobody to show it to.
    }
    if (!alive.isCancelled())
        ended();
}

// The parameters are taken by value because the signal's references need not last beyond the first
// suspension. The push goes to whoever owns the bus name now, or to a newly started application
// when that fails.
QCoro::Task<void> NotificationServiceHost::open(quint32 id, NotificationContent content, QString activationToken)
{
    const CancellationToken alive = m_lifetime.token();
    began();
    const QByteArray push = content.userInfo.toJson();
    const QDBusConnection connection = m_connection;
    bool handedOver = false;
    try {
        QDBusMessage owner = busDaemonCall(u"GetNameOwner"_s);
        owner << QString::fromLatin1(ApplicationBus::name);
        const QDBusMessage reply = co_await callDBus(connection, owner, alive);
        const QString current = reply.arguments().value(0).toString();
        // If the owner is this connection itself, no application is running and there is nobody to
        // call. A name without an owner gives a bus error instead; both cases leave handedOver
        // false and lead to startApplication().
        if (current != connection.baseService()) {
            // Addressed to the owner's unique name, so the call cannot land on another process
            // that takes the well-known name in between.
            QDBusMessage openPush = methodCallWithoutActivation(current, QString::fromLatin1(ApplicationBus::path),
                QString::fromLatin1(ApplicationBus::pushInterface),
                QString::fromLatin1(ApplicationBus::openPushMethod));
            openPush << push << activationToken;
            co_await callDBus(connection, openPush, alive);
            handedOver = true;
        }
    } catch (const DBusError &) { }
    if (alive.isCancelled())
        co_return;
    if (!handedOver)
        startApplication(push, activationToken);
    try {
        co_await m_shown->withdraw(id, alive);
    } catch (const DBusError &) { }
    // Comes after the withdrawal, so that ended() does not count the clicked notification as still
    // on screen if it has gone.
    if (!alive.isCancelled())
        ended();
}

void NotificationServiceHost::startApplication(const QByteArray &push, const QString &activationToken) const
{
    QProcess application;
    application.setProgram(m_applicationPath);
    // Base64 lets arbitrary bytes pass as one argument: the push {} travels as "e30=".
    application.setArguments(
        {u"--"_s + QString::fromLatin1(ApplicationBus::openPushOption), QString::fromLatin1(push.toBase64())});
    // The compositor lets the started application's window come forward with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A token inherited from this process's own environment belongs to another start, so it is
    // dropped even when the click brought none.
    environment.remove(QString::fromLatin1(ApplicationBus::activationTokenVariable));
    if (!activationToken.isEmpty())
        environment.insert(QString::fromLatin1(ApplicationBus::activationTokenVariable), activationToken);
    application.setProcessEnvironment(environment);
    // Detached, so the application lives on when this process ends.
    application.startDetached();
}
