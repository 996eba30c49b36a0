/*
 * Tells the kinds of caught failures apart by rethrowing them, and logs those nobody awaits.
 */
#include "conversation/Failure.h"

#include "support/FailureMessage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConversation, "vellastrom.conversation")

std::optional<VoderiError::Kind> Failure::voderiKind(const std::exception_ptr &failure)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

bool Failure::is(const std::exception_ptr &failure, VoderiError::Kind kind)
{
    // A foreign exception has no kind and so matches none.
    return voderiKind(failure) == kind;
}

void Failure::report(std::exception_ptr failure)
{
    qCWarning(lcConversation) << "A conversation task failed:" << failureMessage(failure);
}
