#pragma once

#include "CancellationToken.h"

#include <QCoro/QCoroTask>

class QNetworkReply;

// Ends when the reply has finished. Cancelling the token throws CancelledError here at once, as
// does the reply's deletion (its network manager went away) before it finished. The caller keeps
// ownership of the reply and deletes it after a cancellation, which ends its transfer (Qt aborts a
// reply deleted before it finished, and drops whatever was still queued for it).
QCoro::Task<void> waitForReply(QNetworkReply *reply, CancellationToken token);
