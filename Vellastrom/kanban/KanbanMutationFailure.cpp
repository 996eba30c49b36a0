/*
 * Builds the text shown for kanban failures, cut to a fixed size, and for task changes adds a
 * warning when the outcome is uncertain.
 */
#include "kanban/KanbanMutationFailure.h"

#include "errors/NetworkError.h"
#include "kanban/KanbanText.h"
#include "model/VoderiError.h"
#include "support/FailureMessage.h"

using namespace Qt::StringLiterals;

namespace {

// Sorts by exception type, so the pointer must not be null. A server status of 503 counts as
// possibly saved, one of 409 does not.
bool mayHaveReachedServer(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return (error.is(VoderiError::Kind::server) && error.code() >= 500)
            || error.is(VoderiError::Kind::invalidResponse);
    } catch (const NetworkError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString kanbanFailureMessage(const std::exception_ptr &failure)
{
    return KanbanText::bounded(failureMessage(failure), kanbanFailureCharacters, kanbanFailureLines);
}

QString kanbanMutationFailureMessage(const std::exception_ptr &failure)
{
    QString message = kanbanFailureMessage(failure);
    // Added after the cut, so a long server message cannot push the warning out.
    if (mayHaveReachedServer(failure))
        message += u"\nThe change may have been saved. Check the refreshed task before submitting again."_s;
    return message;
}
