#pragma once

#include <QString>

#include <exception>

// The most of a failure's message that the kanban views show: a server's detail can be of any
// length, and a longer message is cut with "…".
constexpr qsizetype kanbanFailureLines = 3;
constexpr qsizetype kanbanFailureCharacters = 240;

// A failure's message as the kanban views show it.
QString kanbanFailureMessage(const std::exception_ptr &failure);

// The text a failed task change shows: the failure's message and, on a line of its own, a warning
// when the change may have reached the server all the same (a server failure of status 500 or
// more, a transport failure, or a reply that does not read).
QString kanbanMutationFailureMessage(const std::exception_ptr &failure);
