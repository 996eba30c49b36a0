/*
 * Starts tasks without waiting for them and hands any escaping exception to a logger, which writes
 * it as a warning.
 */
#include "support/DetachedTask.h"

#include "async/Detach.h"
#include "support/FailureMessage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDetachedTask, "vellastrom.model")

void runDetached(QCoro::Task<void> task)
{
    detach(std::move(task), logUnexpectedFailure);
}

void logUnexpectedFailure(const std::exception_ptr &failure)
{
    qCWarning(lcDetachedTask) << "A model operation failed unexpectedly:" << failureMessage(failure);
}
