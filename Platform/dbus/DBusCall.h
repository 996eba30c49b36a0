#pragma once

#include "async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

// Sends a method call and ends with its reply message; an error reply throws DBusError, and a
// cancelled token CancelledError (the call itself runs on; its reply is dropped). The bus's own
// time limit applies unless one is given.
QCoro::Task<QDBusMessage> callDBus(QDBusConnection connection, QDBusMessage call, CancellationToken token = {},
    std::chrono::milliseconds timeLimit = std::chrono::milliseconds(-1));

// A method call message without automatic start of the service (a call that must reach only a
// process that runs already).
QDBusMessage methodCallWithoutActivation(
    const QString &service, const QString &path, const QString &interface, const QString &method);

// A method call to the bus itself (org.freedesktop.DBus: names, owners, activatable services).
QDBusMessage busDaemonCall(const QString &method);
