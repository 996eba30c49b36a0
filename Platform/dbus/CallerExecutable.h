#pragma once

#include "async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

// The executable file that runs the process behind a connection to the bus (by its unique name),
// as the kernel names it. The bus daemon tells the process from the connection's socket, so a
// name taken on the bus cannot pass for another program. Empty when the connection is gone or the
// process cannot be looked at. A file replaced since the process started still gives its path.
QCoro::Task<QString> callerExecutable(QDBusConnection connection, QString uniqueName, CancellationToken token = {});
