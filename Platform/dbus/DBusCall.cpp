/*
 * Turns Qt's signal-based D-Bus calls into awaitable ones and builds the messages for them. A
 * token cancelled beforehand stops callDBus before anything is sent.
 */
#include "DBusCall.h"

#include "async/Completion.h"
#include "errors/DBusError.h"

#include <QDBusPendingCallWatcher>

QCoro::Task<QDBusMessage> callDBus(
    QDBusConnection connection, QDBusMessage call, CancellationToken token, std::chrono::milliseconds timeLimit)
{
    token.throwIfCancelled();
    const Completion<QDBusMessage> replied;
    // The watcher has no parent and deletes itself once finished. Its handler holds its own copy
    // of the completion, so a reply arriving after a cancelled wait still has something to
    // resolve.
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, int(timeLimit.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [replied](QDBusPendingCallWatcher *done) {
        replied.resolve(done->reply());
        done->deleteLater();
    });
    const QDBusMessage reply = co_await replied.wait(token);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw DBusError(reply);
    co_return reply;
}

QDBusMessage methodCallWithoutActivation(
    const QString &service, const QString &path, const QString &interface, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    // With this flag off, a service that is not running gives an error reply instead of being
    // launched.
    call.setAutoStartService(false);
    return call;
}

QDBusMessage busDaemonCall(const QString &method)
{
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    return QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, method);
}
