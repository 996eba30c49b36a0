/*
 * Turns the end of a task into a string that a test can compare. outcomeOf() runs the task and
 * catches whatever it throws; outcomeText() rethrows that to sort it by type and, for two of the
 * types, by kind.
 */
#pragma once

#include "RunTask.h"
#include "errors/CancelledError.h"
#include "model/AttachmentError.h"
#include "model/VoderiError.h"

#include <QString>

#include <exception>

// How an operation ended, as a short text that a data table can name: "ok", "cancelled",
// "server 4011: <message>", a VoderiError kind ("submissionUncertain"), "attachment <kind>", or
// "other: <message>". A table row then states the whole outcome in one column.
inline QString outcomeText(const std::exception_ptr &failure)
{
    // Rethrowing a null pointer is undefined, so success is settled first.
    if (!failure)
        return QStringLiteral("ok");
    // Handlers are tried in order, so the general Error stands last, where it cannot take a more
    // specific type derived from it. An exception that matches no handler leaves this function.
    try {
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        return QStringLiteral("cancelled");
    } catch (const VoderiError &error) {
        using Kind = VoderiError::Kind;
        switch (error.kind()) {
        case Kind::server:
            // The message goes in last, so a "%1" inside it stays as it is. Code 4011 with "busy"
            // gives "server 4011: busy".
            return QStringLiteral("server %1: %2").arg(error.code()).arg(error.serverMessage());
        case Kind::invalidResponse:
            return QStringLiteral("invalidResponse");
        case Kind::disconnected:
            return QStringLiteral("disconnected");
        case Kind::submissionUncertain:
            return QStringLiteral("submissionUncertain");
        case Kind::activityUnavailable:
            return QStringLiteral("activityUnavailable");
        case Kind::sessionBusy:
            return QStringLiteral("sessionBusy");
        case Kind::steeringRejected:
            return QStringLiteral("steeringRejected");
        case Kind::steeringUnavailable:
            return QStringLiteral("steeringUnavailable");
        case Kind::steeringUncertain:
            return QStringLiteral("steeringUncertain");
        case Kind::commandUnavailable:
            return QStringLiteral("commandUnavailable");
        case Kind::commandUncertain:
            return QStringLiteral("commandUncertain");
        case Kind::commandAliasLoop:
            return QStringLiteral("commandAliasLoop");
        // A kind without a name of its own still shows its message.
        default:
            return QStringLiteral("voderi: ") + error.message();
        }
    } catch (const AttachmentError &error) {
        switch (error.kind()) {
        case AttachmentError::Kind::count:
            return QStringLiteral("attachment count");
        case AttachmentError::Kind::invalidUpload:
            return QStringLiteral("attachment invalidUpload");
        default:
            return QStringLiteral("attachment: ") + error.message();
        }
    } catch (const Error &error) {
        return QStringLiteral("other: ") + error.message();
    }
}

// Runs the task to its end and names its outcome.
template <typename T> QString outcomeOf(StartedTask<T> &task)
{
    try {
        // The value is dropped; only whether this throws matters.
        task.result();
    } catch (...) {
        return outcomeText(std::current_exception());
    }
    return QStringLiteral("ok");
}

template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    // The overload above takes a reference, so the task needs a named owner that lives until the
    // outcome is known.
    StartedTask<T> started(std::move(task));
    return outcomeOf(started);
}
