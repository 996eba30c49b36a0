#pragma once

#include <QString>

#include <exception>

// The text a failed task change shows: the failure's message and, on a line of its own, a warning
// when the change may have reached the server all the same (a server failure of status 500 or
// more, a transport failure, or a reply that does not read).
QString kanbanMutationFailureMessage(const std::exception_ptr &failure);
