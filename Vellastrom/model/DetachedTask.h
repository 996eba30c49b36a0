#pragma once

#include <QCoro/QCoroTask>

// Runs a model operation that nobody awaits (started from QML or by a model for itself). Model
// operations keep their failures in their own fields; anything that still escapes is a fault
// and is logged.
void runDetached(QCoro::Task<void> task);
