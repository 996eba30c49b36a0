/*
 * Supplies the fixed user-facing text for a cancelled operation.
 */
#include "CancelledError.h"

CancelledError::CancelledError()
    : Error(QStringLiteral("The operation was cancelled."))
{ }
