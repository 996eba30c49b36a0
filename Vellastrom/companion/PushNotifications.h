#pragma once

#include "identity/ExtensionDiagnostic.h"

#include "async/LifetimeGuard.h"
#include "companion/PushDestination.h"
#include "model/JSONValue.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class DesktopNotifications;
class PushIdentityStore;
class PushTransport;
class QJSEngine;
class QQmlEngine;

// The application's push state, one per process, on the GUI thread: whether notifications can be
// shown (a notification server is on the bus), the push endpoint this computer registered (the
// device token that servers are told), the last registration failure, the notification service's
// last outcome, and a clicked destination waiting to be opened. The application model installs
// `open` (takes the user to a pushed chat) and `isOpen` (whether a pushed chat is on screen); the
// application delegate installs the desktop's push and notification services.
class PushNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString deviceToken READ deviceTokenText NOTIFY deviceTokenChanged)
    Q_PROPERTY(Authorization authorization READ authorization NOTIFY authorizationChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    enum class Authorization { notDetermined, denied, authorized };
    Q_ENUM(Authorization)

    using OpenHandler = std::function<QCoro::Task<void>(PushDestination)>;
    using IsOpenHandler = std::function<bool(const PushDestination &)>;
    // Takes a relay enrollment push (its user info) to the relay client.
    using EnrollmentHandler = std::function<QCoro::Task<void>(JSONValue)>;

    // The user-info key of a relay enrollment push.
    static constexpr char relayEnrollmentKey[] = "vellastrom_relay_enrollment";
    // A destination of this kind is never opened.
    static constexpr char testKind[] = "test";

    static PushNotifications &instance();
    static PushNotifications *create(QQmlEngine *, QJSEngine *);

    // "production" when the build says so, else "sandbox": what the relay is told.
    static QString pushEnvironment();
    static QString pushEnvironment(const QString &configured);

    // The push transport, the notification server and the identity store; the application
    // delegate installs them at launch.
    void setServices(PushTransport *transport, DesktopNotifications *desktop, std::shared_ptr<PushIdentityStore> store);
    const std::shared_ptr<PushIdentityStore> &identityStore() const { return m_store; }

    const std::optional<QString> &deviceToken() const { return m_deviceToken; }
    QString deviceTokenText() const { return m_deviceToken.value_or(QString()); }
    Authorization authorization() const { return m_authorization; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<ExtensionDiagnostic> &extensionDiagnostic() const { return m_extensionDiagnostic; }
    const std::optional<PushDestination> &pendingDestination() const { return m_pendingDestination; }

    // Reads the notification service's outcome and whether notifications can be shown; when they
    // can, registers for pushes. Never fails: a failed registration lands in `error`. Runs again
    // by itself when the push service's bus name goes or comes back.
    QCoro::Task<void> refresh();

    // How many registrations with the push service have begun.
    quint64 registrationCount() const { return m_registrationCount; }
    // Why the push service gives no endpoint, as a registration that began after the first
    // `since` found it; none while a registration is under way, as its answer may still change
    // that, and none for a failure older than that.
    std::optional<QString> failureSince(quint64 since) const;

    // The registration's results, from the push transport.
    void didRegister(const QString &endpoint);
    void didFailToRegister(const QString &error);
    void didUnregister();

    const OpenHandler &open() const { return m_open; }
    // A destination that waited for a handler is handed to the new one.
    void setOpen(OpenHandler handler);
    const IsOpenHandler &isOpen() const { return m_isOpen; }
    void setIsOpen(IsOpenHandler handler);
    const EnrollmentHandler &enrollmentHandler() const { return m_enrollmentHandler; }
    void setEnrollmentHandler(EnrollmentHandler handler);

    // A clicked notification's destination (none when it could not be opened): asks for the main
    // window to come forward, and is opened at once, or kept until `open` is installed; a later
    // one replaces one that still waits. Kind "test" opens nothing.
    QCoro::Task<void> receive(std::optional<PushDestination> destination, QString activationToken = {});
    // Starts opening a waiting destination, when there is one and `open` is installed.
    void deliverPendingDestination();

Q_SIGNALS:
    void deviceTokenChanged();
    void authorizationChanged();
    void errorChanged();
    // Every refresh, changed or not.
    void extensionDiagnosticChanged();
    // A chat opens from a notification: the main window is to be shown, raised and activated,
    // with the notification server's activation token when it sent one.
    void windowRequested(const QString &activationToken);

private:
    PushNotifications() = default;

    QCoro::Task<void> deliver();
    void fail(const QString &error, quint64 registration);
    void setDeviceToken(std::optional<QString> token);
    void setAuthorization(Authorization authorization);
    void setError(std::optional<QString> error);

    QPointer<PushTransport> m_transport;
    QPointer<DesktopNotifications> m_desktop;
    std::shared_ptr<PushIdentityStore> m_store;
    std::optional<QString> m_deviceToken;
    Authorization m_authorization = Authorization::notDetermined;
    std::optional<QString> m_error;
    // The registration whose failure `m_error` is.
    quint64 m_errorRegistration = 0;
    quint64 m_registrationCount = 0;
    int m_registrationsUnderWay = 0;
    std::optional<ExtensionDiagnostic> m_extensionDiagnostic;
    std::optional<PushDestination> m_pendingDestination;
    OpenHandler m_open;
    IsOpenHandler m_isOpen;
    EnrollmentHandler m_enrollmentHandler;
    // Counts setServices calls: a refresh of services since replaced changes nothing.
    quint64 m_servicesGeneration = 0;
    LifetimeGuard m_lifetime;
};
