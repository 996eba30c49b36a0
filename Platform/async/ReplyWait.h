#pragma once

#include "CancellationToken.h"

#include <QCoro/QCoroTask>

class QNetworkReply;

// Ends when the reply has finished. Cancelling the token aborts the reply and throws
// CancelledError here, as does the reply's deletion (its network manager went away) before it
// finished. The caller keeps ownership of the reply.
QCoro::Task<void> waitForReply(QNetworkReply *reply, CancellationToken token);
