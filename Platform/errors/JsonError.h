#pragma once

#include "Error.h"

// Text that is not JSON, a value that cannot be written as JSON, or a stored record that lacks a
// key or holds a value of the wrong kind.
class JsonError : public Error
{
public:
    explicit JsonError(QString detail);
};
