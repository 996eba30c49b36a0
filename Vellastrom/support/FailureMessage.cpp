/*
 * Reads a stored exception by rethrowing it and letting the catch clauses sort it by type.
 */
#include "support/FailureMessage.h"

#include "errors/CancelledError.h"

using namespace Qt::StringLiterals;

QString failureMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"An unknown error occurred."_s;
    }
}

bool isCancellation(const std::exception_ptr &failure)
{
    // Rethrowing a null pointer is undefined, so no failure is answered before the try.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}
