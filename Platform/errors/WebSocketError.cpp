/*
 * Prefixes the connection's failure detail with a general sentence.
 */
#include "WebSocketError.h"

WebSocketError::WebSocketError(QString detail)
    : Error(QStringLiteral("The gateway connection failed: %1").arg(detail))
{ }
