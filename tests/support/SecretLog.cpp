/*
 * Copies each Qt message into one process-wide log while passing it on to the handler installed
 * before, and reports the messages that contain a registered secret. Secrets are compared only in
 * leaks(), so one added after a message was printed is still found in it.
 */
#include "SecretLog.h"

#include <QtGlobal>

namespace {

struct Log
{
    QtMessageHandler previous = nullptr;
    QStringList messages;
    QStringList secrets;
};

Log &log()
{
    static Log instance;
    return instance;
}

void catchMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    log().messages.append(message);
    if (log().previous)
        log().previous(type, context, message);
}

} // namespace

void SecretLog::start()
{
    log().previous = qInstallMessageHandler(catchMessage);
}

void SecretLog::addSecrets(const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        // Every string contains the empty one, so an empty secret would make each message count as
        // a leak.
        if (!secret.isEmpty())
            log().secrets.append(secret);
    }
}

QStringList SecretLog::leaks()
{
    QStringList leaking;
    for (const QString &message : std::as_const(log().messages)) {
        for (const QString &secret : std::as_const(log().secrets)) {
            if (message.contains(secret)) {
                leaking.append(message);
                break;
            }
        }
    }
    return leaking;
}
