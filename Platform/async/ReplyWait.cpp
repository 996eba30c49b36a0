#include "ReplyWait.h"

#include "Completion.h"

#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

QCoro::Task<void> waitForReply(QNetworkReply *reply, CancellationToken token)
{
    token.throwIfCancelled();
    if (reply->isFinished())
        co_return;
    Completion<void> finished;
    QPointer<QNetworkReply> guarded(reply);
    const auto onFinished = QObject::connect(reply, &QNetworkReply::finished, [finished] { finished.resolve(); });
    const auto onDestroyed = QObject::connect(reply, &QObject::destroyed, [finished] { finished.resolve(); });
    // Cancelling only ends the wait (with CancelledError); the owner's deletion of the reply ends
    // its transfer. An abort here would race with the outcome the network thread may already have
    // queued for the reply, which would then arrive as a second error.
    const auto disconnect = qScopeGuard([onFinished, onDestroyed] {
        QObject::disconnect(onFinished);
        QObject::disconnect(onDestroyed);
    });
    co_await finished.wait(token);
    if (!guarded)
        throw CancelledError();
}
