#include "Failure.h"

#include "errors/CancelledError.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcConversation, "vellastrom.conversation")

QString Failure::text(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"Something went wrong."_s;
    }
}

std::optional<VoderiError::Kind> Failure::voderiKind(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

bool Failure::is(const std::exception_ptr &failure, VoderiError::Kind kind)
{
    return voderiKind(failure) == kind;
}

bool Failure::isCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void Failure::report(std::exception_ptr failure)
{
    qCWarning(lcConversation) << "A conversation task failed:" << text(failure);
}
