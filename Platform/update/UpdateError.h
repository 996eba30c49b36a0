#pragma once

#include "errors/Error.h"

// A failed update check or download, with the text the updater's window shows.
class UpdateError : public Error
{
public:
    using Error::Error;
};
