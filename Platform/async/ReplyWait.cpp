#include "ReplyWait.h"

#include "Completion.h"

#include <QNetworkReply>
#include <QPointer>

QCoro::Task<void> waitForReply(QNetworkReply *reply, CancellationToken token)
{
    token.throwIfCancelled();
    if (reply->isFinished())
        co_return;
    Completion<void> finished;
    QPointer<QNetworkReply> guarded(reply);
    const auto onFinished = QObject::connect(reply, &QNetworkReply::finished, [finished] { finished.resolve(); });
    const auto onDestroyed = QObject::connect(reply, &QObject::destroyed, [finished] { finished.resolve(); });
    auto registration = token.onCancel([guarded] {
        if (guarded)
            guarded->abort();
    });
    co_await finished.wait();
    if (!guarded)
        throw CancelledError();
    QObject::disconnect(onFinished);
    QObject::disconnect(onDestroyed);
    token.throwIfCancelled();
}
