/*
 * Keeps the push state that the settings pane, the companions and the notification click path
 * share. refresh() runs in two steps, each ending in a wait: it reads the stored outcome, then
 * asks the notification server, and only when that answers does it register with the transport.
 * After each wait it checks that its services are still the installed ones. The setters signal
 * real changes only. A clicked destination goes through receive() and deliver(), or waits in
 * m_pendingDestination until setOpen() brings a handler.
 */
#include "companion/PushNotifications.h"

#include "companion/PushSettings.h"
#include "identity/PushIdentityStore.h"
#include "support/DetachedTask.h"

#include "errors/CancelledError.h"
#include "errors/DBusError.h"
#include "errors/PushTransportError.h"
#include "notifications/DesktopNotifications.h"
#include "push/PushTransport.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

PushNotifications &PushNotifications::instance()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static PushNotifications notifications;
    return notifications;
}

PushNotifications *PushNotifications::create(QQmlEngine *, QJSEngine *)
{
    PushNotifications *notifications = &instance();
    // Without this the QML engine could take ownership and delete an object with static storage.
    QJSEngine::setObjectOwnership(notifications, QJSEngine::CppOwnership);
    return notifications;
}

QString PushNotifications::pushEnvironment()
{
    return pushEnvironment(QString::fromUtf8(PushSettings::environment));
}

QString PushNotifications::pushEnvironment(const QString &configured)
{
    // Any value but the exact "production", the empty one included, gives "sandbox".
    return configured == u"production"_s ? configured : u"sandbox"_s;
}

void PushNotifications::setServices(
    PushTransport *transport, DesktopNotifications *desktop, std::shared_ptr<PushIdentityStore> store)
{
    // Drops the old transport's connections, so that a replaced service no longer starts a refresh
    // here.
    if (m_transport)
        disconnect(m_transport, nullptr, this, nullptr);
    // A push service that goes away takes the endpoint with it, and one that comes back gives it
    // again: the pane and the companions hear of it at once, not at the next refresh.
    if (transport)
        connect(transport, &PushTransport::serviceChanged, this, [this] { runDetached(refresh()); });
    m_transport = transport;
    m_desktop = desktop;
    m_store = std::move(store);
    // From here on, a refresh still waiting on the former services stops at its next current()
    // check.
    ++m_servicesGeneration;
    // The transport may know its endpoint already; without a transport the old token is cleared.
    setDeviceToken(transport ? transport->endpoint() : std::nullopt);
}

QCoro::Task<void> PushNotifications::refresh()
{
    const CancellationToken alive = m_lifetime.token();
    const quint64 services = m_servicesGeneration;
    // Tests the lifetime first, so that the member is not read once the object is gone.
    const auto current = [this, alive, services] { return !alive.isCancelled() && services == m_servicesGeneration; };
    const auto store = m_store;
    const QPointer<DesktopNotifications> desktop = m_desktop;
    const QPointer<PushTransport> transport = m_transport;
    std::optional<ExtensionDiagnostic> diagnostic;
    if (store)
        diagnostic = co_await store->extensionDiagnostic(alive);
    if (!current())
        co_return;
    m_extensionDiagnostic = diagnostic;
    Q_EMIT extensionDiagnosticChanged();

    bool available = false;
    try {
        // A missing server and a D-Bus error both leave this false, which becomes denied.
        if (desktop)
            available = co_await desktop->isAvailable(alive);
    } catch (const DBusError &) { }
    if (!current())
        co_return;
    setAuthorization(available ? Authorization::authorized : Authorization::denied);
    if (!available || !transport)
        co_return;
    // Numbered before the wait, so a failure is tied to this attempt even if another begins
    // meanwhile.
    const quint64 registration = ++m_registrationCount;
    ++m_registrationsUnderWay;
    std::optional<QString> failure;
    try {
        co_await transport->registerForPushes(alive);
    } catch (const CancelledError &) {
        --m_registrationsUnderWay;
        throw;
    } catch (const PushTransportError &error) {
        failure = error.kind() == PushTransportError::Kind::noDistributor
            ? tr("Notifications need a push service on this computer. Install a UnifiedPush distributor (such as "
                 "KUnifiedPush), then open these settings again.")
            : error.message();
    } catch (const Error &error) {
        failure = error.message();
    }
    // Counted down before the current() check: a refresh that gives up here must not leave the
    // count above zero, or failureSince() would stay silent.
    --m_registrationsUnderWay;
    if (!current())
        co_return;
    // The endpoint may be the one known already, which changes nothing else.
    if (failure)
        fail(*failure, registration);
    else
        setError(std::nullopt);
}

std::optional<QString> PushNotifications::failureSince(quint64 since) const
{
    // A caller that read a count of 3 gets the failure of registration 4, not that of 3. If
    // registration 5 then succeeds, m_error is empty and so is the answer.
    if (m_registrationsUnderWay > 0 || m_errorRegistration <= since)
        return std::nullopt;
    return m_error;
}

void PushNotifications::didRegister(const QString &endpoint)
{
    setDeviceToken(endpoint);
    setError(std::nullopt);
}

void PushNotifications::didFailToRegister(const QString &error)
{
    // The transport names no attempt, so the failure counts for the latest one begun.
    fail(error, m_registrationCount);
}

void PushNotifications::fail(const QString &error, quint64 registration)
{
    m_errorRegistration = registration;
    setError(error);
}

void PushNotifications::didUnregister()
{
    setDeviceToken(std::nullopt);
}

void PushNotifications::setDeviceToken(std::optional<QString> token)
{
    if (token == m_deviceToken)
        return;
    m_deviceToken = std::move(token);
    Q_EMIT deviceTokenChanged();
}

void PushNotifications::setAuthorization(Authorization authorization)
{
    if (authorization == m_authorization)
        return;
    m_authorization = authorization;
    Q_EMIT authorizationChanged();
}

void PushNotifications::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void PushNotifications::setOpen(OpenHandler handler)
{
    m_open = std::move(handler);
    deliverPendingDestination();
}

void PushNotifications::setIsOpen(IsOpenHandler handler)
{
    m_isOpen = std::move(handler);
}

void PushNotifications::setEnrollmentHandler(EnrollmentHandler handler)
{
    m_enrollmentHandler = std::move(handler);
}

QCoro::Task<void> PushNotifications::receive(std::optional<PushDestination> destination, QString activationToken)
{
    // Returns before windowRequested, so the window stays where it is and a waiting destination is
    // kept.
    if (!destination || destination->kind == QLatin1String(testKind))
        co_return;
    Q_EMIT windowRequested(activationToken);
    m_pendingDestination = std::move(destination);
    co_await deliver();
}

void PushNotifications::deliverPendingDestination()
{
    if (!m_pendingDestination || !m_open)
        return;
    runDetached(deliver());
}

QCoro::Task<void> PushNotifications::deliver()
{
    if (!m_pendingDestination || !m_open)
        co_return;
    const OpenHandler open = m_open;
    // Emptied before the wait, so a second deliver() cannot open the same destination twice; the
    // handler is copied because setOpen() may replace it meanwhile.
    PushDestination destination = *std::exchange(m_pendingDestination, std::nullopt);
    co_await open(std::move(destination));
}
