/*
 * Builds the message around the operation's name, such as "SHA-256".
 */
#include "CryptoError.h"

CryptoError::CryptoError(QString operation)
    : Error(QStringLiteral("A cryptographic operation failed: %1.").arg(operation))
{ }
