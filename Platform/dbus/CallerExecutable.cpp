/*
 * Asks the bus daemon for the process ID behind a unique name, then reads that process's /proc
 * link. An empty name, an error reply, a reply without arguments and an unreadable link each give
 * an empty string.
 */
#include "CallerExecutable.h"

#include "DBusCall.h"
#include "errors/DBusError.h"

#include <QFile>

#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString executableOf(quint32 processID)
{
    const QByteArray link = "/proc/" + QByteArray::number(processID) + "/exe";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    // readlink adds no terminator and cuts silently, so a completely filled buffer may hold a
    // shortened path and counts as failure.
    if (length <= 0 || size_t(length) >= sizeof target)
        return {};
    QString path = QFile::decodeName(QByteArray(target, length));
    // The kernel's mark of a file deleted (or replaced by an upgrade) since it was started.
    const QString deleted = u" (deleted)"_s;
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

QCoro::Task<QString> callerExecutable(QDBusConnection connection, QString uniqueName, CancellationToken token)
{
    if (uniqueName.isEmpty())
        co_return QString();
    QDBusMessage request = busDaemonCall(u"GetConnectionUnixProcessID"_s);
    request << uniqueName;
    QDBusMessage reply;
    // Only error replies are absorbed; a CancelledError still reaches the caller.
    try {
        reply = co_await callDBus(connection, request, token);
    } catch (const DBusError &) {
        co_return QString();
    }
    const QVariant processID = reply.arguments().value(0);
    if (!processID.isValid())
        co_return QString();
    co_return executableOf(processID.toUInt());
}
