#pragma once

#include "async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// How pushes reach this computer: a push service gives the application an endpoint (an HTTPS URL
// that servers POST a push's bytes to) and hands every push that arrives to the application. The
// endpoint is what the application registers with its servers as its device token.
class PushTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The endpoint from the latest registration, kept across runs; none before one.
    virtual std::optional<QString> endpoint() const = 0;
    // Registers with the push service. Ends when the service accepted (the endpoint follows by
    // endpointChanged, possibly before); throws PushTransportError when there is no service or it
    // refuses, and DBusError when it cannot be reached.
    virtual QCoro::Task<void> registerForPushes(CancellationToken token = {}) = 0;

Q_SIGNALS:
    void endpointChanged();
    // A push's bytes, as the server sent them.
    void messageReceived(const QByteArray &message);
    // The push service ended the registration; no pushes come until the next one.
    void unregistered();
    // The push service went away, or came back while there is no endpoint: registering again
    // finds out what that changed.
    void serviceChanged();
};
