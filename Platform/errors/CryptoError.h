#pragma once

#include "Error.h"

// A cryptographic operation that failed. The text names the operation, never key material.
class CryptoError : public Error
{
public:
    explicit CryptoError(QString operation);
};
